#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "host/menu.hpp"

namespace host::gtk {

using MenuHandler = std::function<void(menu::ItemKind)>;

// A GTK menu bar for the menu model. Item shortcuts go into `accelerators`; activating an item
// calls `handler` with its kind. The handler lives as long as the menu bar.
GtkWidget* build_menu_bar(const menu::Menu& model, GtkAccelGroup* accelerators,
                          MenuHandler handler);

}  // namespace host::gtk
