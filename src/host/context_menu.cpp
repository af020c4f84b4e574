#include "host/context_menu.hpp"

namespace host::context_menu {

bool offered(Item item, const Hit& hit) {
  switch (item) {
    case Item::kSeparator:
      return true;
    case Item::kCopy:
    case Item::kSelectAll:
      return hit.selection || hit.editable;
    case Item::kCut:
    case Item::kPaste:
    case Item::kPasteAsPlainText:
    case Item::kDelete:
    case Item::kInputMethods:
    case Item::kInsertEmoji:
    case Item::kSpellingGuess:
    case Item::kIgnoreSpelling:
    case Item::kLearnSpelling:
      return hit.editable;
    // The engine enables each only when it does something (no history, nothing loading).
    case Item::kBack:
    case Item::kForward:
    case Item::kStop:
    case Item::kReload:
      return true;
    // Every navigation is allowed, to any site, so the link opens in this window.
    case Item::kOpenLink:
    case Item::kCopyLinkAddress:
      return hit.link;
    case Item::kCopyImage:
    case Item::kCopyImageAddress:
      return hit.image;
    case Item::kPlayPause:
    case Item::kMute:
    case Item::kToggleControls:
    case Item::kToggleLoop:
    case Item::kEnterFullscreen:
    case Item::kCopyMediaAddress:
      return hit.media;
    // A label saying there is nothing to offer; the word's other items still show.
    case Item::kNoGuessesFound:
    // No second window, no download, no inspector.
    case Item::kOpenLinkInNewWindow:
    case Item::kDownloadLink:
    case Item::kOpenImageInNewWindow:
    case Item::kDownloadImage:
    case Item::kOpenFrameInNewWindow:
    case Item::kOpenMediaInNewWindow:
    case Item::kDownloadMedia:
    case Item::kInspectElement:
    case Item::kOther:
      return false;
  }
  return false;
}

std::vector<std::size_t> kept(std::span<const Item> items, const Hit& hit) {
  std::vector<std::size_t> positions;
  // A separator is kept only once an offered item follows it, and one stands for a run of them.
  bool separator_waits = false;
  std::size_t separator_at = 0;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (items[at] == Item::kSeparator) {
      if (!positions.empty() && !separator_waits) {
        separator_waits = true;
        separator_at = at;
      }
      continue;
    }
    if (!offered(items[at], hit)) continue;
    if (separator_waits) positions.push_back(separator_at);
    separator_waits = false;
    positions.push_back(at);
  }
  return positions;
}

}  // namespace host::context_menu
