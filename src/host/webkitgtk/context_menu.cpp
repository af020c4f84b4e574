// The page's context menu: the engine's stock items made neutral, and those the program does not
// offer (host/context_menu.hpp decides) taken out before it shows.
#include "host/context_menu.hpp"

#include <vector>

#include "host/webkitgtk/web_view.hpp"

namespace host::webkitgtk {
namespace {

using context_menu::Item;

// Separators are tested first because they carry no stock action worth switching on. An action
// without a case here, such as an application's own item or one a newer engine adds, comes out as
// kOther, so the decision about it stays with context_menu::kept instead of being made here.
Item item_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return Item::kSeparator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return Item::kCopy;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return Item::kCut;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return Item::kPaste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return Item::kPasteAsPlainText;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return Item::kDelete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return Item::kSelectAll;
    // Two engine entries fold into one kind, so the decision cannot tell them apart. Play and
    // pause, and the video and audio forms of the media actions below, are folded the same way.
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return Item::kInputMethods;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return Item::kInsertEmoji;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return Item::kSpellingGuess;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return Item::kNoGuessesFound;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return Item::kIgnoreSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return Item::kLearnSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return Item::kBack;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return Item::kForward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return Item::kStop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return Item::kReload;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return Item::kOpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return Item::kOpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return Item::kDownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return Item::kCopyLinkAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return Item::kOpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return Item::kDownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return Item::kCopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return Item::kCopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return Item::kOpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
      return Item::kPlayPause;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return Item::kMute;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
      return Item::kToggleControls;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
      return Item::kToggleLoop;
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
      return Item::kEnterFullscreen;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return Item::kOpenMediaInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return Item::kDownloadMedia;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return Item::kCopyMediaAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return Item::kInspectElement;
    default:
      return Item::kOther;
  }
}

// The flags are independent: an image inside a link sets both link and image. The engine answers
// with gboolean, an int, and the comparison with FALSE makes each a real bool, since a braced
// initializer does not accept a narrowing from int.
context_menu::Hit hit_of(WebKitHitTestResult* result) {
  return {.link = webkit_hit_test_result_context_is_link(result) != FALSE,
          .image = webkit_hit_test_result_context_is_image(result) != FALSE,
          .media = webkit_hit_test_result_context_is_media(result) != FALSE,
          .editable = webkit_hit_test_result_context_is_editable(result) != FALSE,
          .selection = webkit_hit_test_result_context_is_selection(result) != FALSE};
}

}  // namespace

// Works in two passes: the whole menu is first read into neutral kinds, then the entries whose
// positions were not kept are removed. Deciding on the full list lets the choice depend on
// neighbours, as it must for separators. The return value answers the engine's signal: TRUE stops
// the menu from showing, FALSE lets the engine show what is left.
gboolean WebView::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer) {
  // The two vectors run in parallel: the same index names one entry in both, which is what lets
  // the positions in `kept` be applied to `entries`. Push to both or to neither.
  std::vector<WebKitContextMenuItem*> entries;
  std::vector<Item> items;
  // The list belongs to the menu and changes as items are removed, so it is walked to its end here
  // and not touched during the removal below.
  for (GList* link = webkit_context_menu_get_items(menu); link != nullptr; link = link->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(link->data);
    entries.push_back(entry);
    items.push_back(item_of(entry));
  }
  // The positions must come back in ascending order, because the loop below compares each entry
  // only with the next kept one. A position out of order would never match, and its entry would be
  // removed.
  const std::vector<std::size_t> kept = context_menu::kept(items, hit_of(hit));
  // Removing an item lets the menu's reference go: each is held until all are out.
  for (WebKitContextMenuItem* entry : entries) g_object_ref(entry);
  std::size_t next_kept = 0;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    // With four entries and kept = {0, 2}, entry 0 matches and next_kept becomes 1, entry 1 is
    // removed, entry 2 matches and next_kept becomes 2, and entry 3 is removed because no kept
    // position remains.
    if (next_kept < kept.size() && kept[next_kept] == at) {
      ++next_kept;
      continue;
    }
    // Removal goes by pointer, not by position, so earlier removals do not shift what `at` refers
    // to.
    webkit_context_menu_remove(menu, entries[at]);
  }
  // For a removed entry this may be the last reference, so the pointers in `entries` must not be
  // used after this loop.
  for (WebKitContextMenuItem* entry : entries) g_object_unref(entry);
  // Nothing left: no empty menu.
  return kept.empty() ? TRUE : FALSE;
}

}  // namespace host::webkitgtk
