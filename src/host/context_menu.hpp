#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Which of the engine's context-menu items a right-click is offered. The program opens no second
// window, saves no download and has no inspector, so the items for those would do nothing: they
// are never offered. Everything else the engine offers for what was clicked stays.
namespace host::context_menu {

// The engine's stock items, made neutral.
enum class Item {
  kSeparator,
  // Editing.
  kCopy,
  kCut,
  kPaste,
  kPasteAsPlainText,
  kDelete,
  kSelectAll,
  kInputMethods,  // the input-method and Unicode submenus
  kInsertEmoji,
  // Spelling.
  kSpellingGuess,
  kNoGuessesFound,
  kIgnoreSpelling,
  kLearnSpelling,
  // The page's history and load.
  kBack,
  kForward,
  kStop,
  kReload,
  // Links and images.
  kOpenLink,
  kOpenLinkInNewWindow,
  kDownloadLink,
  kCopyLinkAddress,
  kOpenImageInNewWindow,
  kDownloadImage,
  kCopyImage,
  kCopyImageAddress,
  kOpenFrameInNewWindow,
  // Video and audio.
  kPlayPause,
  kMute,
  kToggleControls,
  kToggleLoop,
  kEnterFullscreen,
  kOpenMediaInNewWindow,
  kDownloadMedia,
  kCopyMediaAddress,
  kInspectElement,
  kOther,  // an item this table does not know: a later engine's, or a formatting one
};

// What the right-click was on; none of them set is the page's background.
struct Hit {
  bool link = false;
  bool image = false;
  bool media = false;
  bool editable = false;
  bool selection = false;

  friend bool operator==(const Hit&, const Hit&) = default;
};

// Whether `item` may be offered for `hit`: the item works in this program and belongs to what
// was clicked. An unknown item is not offered: it may open a window or start a download.
bool offered(Item item, const Hit& hit);

// The positions in `items`, the engine's menu in its order, of the entries to keep: the offered
// items, with separators only between two kept groups (none first, last or twice in a row).
std::vector<std::size_t> kept(std::span<const Item> items, const Hit& hit);

}  // namespace host::context_menu
