/*
 * Checks which entries of an offered context menu survive once the click is known. The function
 * under test returns positions in the offered list, not items. The first test maps those positions
 * back to items before comparing, while the second compares the positions themselves. Both walk a
 * table of cases, and order counts because the lists are compared element by element.
 */
#include "host/context_menu.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using host::context_menu::Hit;
using host::context_menu::Item;

// With no flag named this is a click on the bare page, and describe() falls back to "background"
// for it.
constexpr Hit kBackground{};
constexpr Hit kLink{.link = true};
constexpr Hit kImage{.image = true};
// One click can be several things at once: the table expects this one to keep exactly what a link
// keeps plus what an image keeps.
constexpr Hit kLinkedImage{.link = true, .image = true};
constexpr Hit kMedia{.media = true};
constexpr Hit kEditable{.editable = true};
constexpr Hit kSelection{.selection = true};
constexpr Hit kEditableSelection{.editable = true, .selection = true};

// Builds the failure label of a case from its flags. Each word brings its own trailing space, so
// kLinkedImage gives "link image ", and an empty text means that no flag was set.
std::string describe(const Hit& hit) {
  std::string text;
  if (hit.link) text += "link ";
  if (hit.image) text += "image ";
  if (hit.media) text += "media ";
  if (hit.editable) text += "editable ";
  if (hit.selection) text += "selection ";
  return text.empty() ? "background" : text;
}

// What the engine offers on each kind of click, and what of it stays.
TEST(ContextMenu, KeepsOnlyItemsThatWorkForWhatWasClicked) {
  // The expected items are the offered ones with some removed, in the same relative order;
  // duplicates such as the two spelling guesses must both survive.
  struct Case {
    Hit hit;
    std::vector<Item> offered;
    std::vector<Item> expected;
  };
  // Several rows share a hit, for instance kBackground and kEditable, so the label printed on
  // failure does not identify a row by itself; the compared lists do.
  const std::vector<Case> cases = {
      {kLink,
       {Item::kOpenLink, Item::kOpenLinkInNewWindow, Item::kDownloadLink, Item::kCopyLinkAddress},
       {Item::kOpenLink, Item::kCopyLinkAddress}},
      {kImage,
       {Item::kOpenImageInNewWindow, Item::kDownloadImage, Item::kCopyImage,
        Item::kCopyImageAddress},
       {Item::kCopyImage, Item::kCopyImageAddress}},
      {kLinkedImage,
       {Item::kOpenLink, Item::kOpenLinkInNewWindow, Item::kDownloadLink, Item::kCopyLinkAddress,
        Item::kOpenImageInNewWindow, Item::kDownloadImage, Item::kCopyImage,
        Item::kCopyImageAddress},
       {Item::kOpenLink, Item::kCopyLinkAddress, Item::kCopyImage, Item::kCopyImageAddress}},
      {kMedia,
       {Item::kPlayPause, Item::kMute, Item::kToggleControls, Item::kToggleLoop,
        Item::kEnterFullscreen, Item::kOpenMediaInNewWindow, Item::kDownloadMedia,
        Item::kCopyMediaAddress},
       {Item::kPlayPause, Item::kMute, Item::kToggleControls, Item::kToggleLoop,
        Item::kEnterFullscreen, Item::kCopyMediaAddress}},
      {kEditable,
       {Item::kSpellingGuess, Item::kSpellingGuess, Item::kIgnoreSpelling, Item::kLearnSpelling,
        Item::kCut, Item::kCopy, Item::kPaste, Item::kPasteAsPlainText, Item::kDelete,
        Item::kSelectAll, Item::kInsertEmoji, Item::kInputMethods},
       {Item::kSpellingGuess, Item::kSpellingGuess, Item::kIgnoreSpelling, Item::kLearnSpelling,
        Item::kCut, Item::kCopy, Item::kPaste, Item::kPasteAsPlainText, Item::kDelete,
        Item::kSelectAll, Item::kInsertEmoji, Item::kInputMethods}},
      // A word with no suggestion: the label saying so does nothing.
      {kEditable,
       {Item::kNoGuessesFound, Item::kIgnoreSpelling, Item::kLearnSpelling},
       {Item::kIgnoreSpelling, Item::kLearnSpelling}},
      {kSelection, {Item::kCopy, Item::kInspectElement}, {Item::kCopy}},
      {kBackground,
       {Item::kBack, Item::kForward, Item::kStop, Item::kReload, Item::kInspectElement},
       {Item::kBack, Item::kForward, Item::kStop, Item::kReload}},
      // A frame's page and an item this table does not know are never offered.
      {kBackground, {Item::kOpenFrameInNewWindow, Item::kOther, Item::kReload}, {Item::kReload}},
      // Items for something that was not clicked do not belong.
      {kBackground,
       {Item::kCut, Item::kPaste, Item::kSpellingGuess, Item::kCopyLinkAddress, Item::kCopyImage,
        Item::kPlayPause, Item::kCopy, Item::kSelectAll, Item::kReload},
       {Item::kReload}},
      {kSelection,
       {Item::kCut, Item::kPaste, Item::kCopy, Item::kSelectAll},
       {Item::kCopy, Item::kSelectAll}},
      {kEditableSelection,
       {Item::kCut, Item::kCopy, Item::kPaste},
       {Item::kCut, Item::kCopy, Item::kPaste}},
  };
  for (const Case& c : cases) {
    std::vector<Item> kept;
    // Each result is an index into the offered list and must be below its size, since the lookup
    // is unchecked. For kLink the positions 0 and 3 turn back into kOpenLink and kCopyLinkAddress.
    for (std::size_t at : host::context_menu::kept(c.offered, c.hit)) kept.push_back(c.offered[at]);
    EXPECT_EQ(kept, c.expected) << describe(c.hit);
  }
}

TEST(ContextMenu, SeparatorsStayOnlyBetweenKeptGroups) {
  constexpr Item kLine = Item::kSeparator;
  // Positions are needed here because all separators are equal as items: keeping {0, 1, 4} or {0,
  // 3, 4} would read the same, and the test could not tell which separator stayed.
  struct Case {
    std::vector<Item> offered;
    std::vector<std::size_t> expected;
  };
  // Every row is filtered as a click on a link, so kDownloadLink and kOpenLinkInNewWindow are the
  // entries that drop out and can leave a separator with nothing beside it.
  const std::vector<Case> cases = {
      {{Item::kOpenLink, kLine, Item::kCopyLinkAddress}, {0, 1, 2}},
      // The group between two separators went: one separator stands for both.
      {{Item::kOpenLink, kLine, Item::kDownloadLink, kLine, Item::kCopyLinkAddress}, {0, 1, 4}},
      // Dropped items between the separator and the next kept one.
      {{Item::kOpenLink, kLine, Item::kOpenLinkInNewWindow, Item::kCopyLinkAddress}, {0, 1, 3}},
      // None first, none last, none twice in a row.
      {{kLine, Item::kOpenLink, kLine, kLine, Item::kCopyLinkAddress, kLine}, {1, 2, 4}},
      {{Item::kOpenLink, kLine, Item::kDownloadLink}, {0}},
      {{Item::kDownloadLink, kLine, Item::kOpenLink}, {2}},
      {{kLine, Item::kDownloadLink, kLine}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // The size only narrows down the failing row: four of the rows offer three entries.
    EXPECT_EQ(host::context_menu::kept(c.offered, kLink), c.expected)
        << "menu of " << c.offered.size();
  }
}

}  // namespace
