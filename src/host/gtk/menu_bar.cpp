/*
 * Builds a tree of GTK menu widgets from the menu model and sends each activation, by click or
 * shortcut, to one shared handler. Every item except a separator owns a small record with its kind
 * and a share of the handler, and GTK frees that record with the signal connection. The bar is
 * returned with a floating reference, which the container it is packed into takes over.
 */
#include "host/gtk/menu_bar.hpp"

#include <memory>

#include "host/gtk/accelerators.hpp"
#include "host/loop_fault.hpp"

namespace host::gtk {
namespace {

struct ItemBinding {
  std::shared_ptr<MenuHandler> handler;
  menu::ItemKind kind;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  const auto* binding = static_cast<ItemBinding*>(data);
  (*binding->handler)(binding->kind);
}

GtkWidget* build_item(const menu::Item& item, GtkAccelGroup* accelerators,
                      const std::shared_ptr<MenuHandler>& handler) {
  if (item.kind == menu::ItemKind::kSeparator) {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
  if (item.shortcut) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator_text(*item.shortcut).c_str(), &key, &modifiers);
    // Text that GTK cannot parse leaves the key at 0; the item then works without a shortcut.
    if (key != 0) {
      gtk_widget_add_accelerator(widget, "activate", accelerators, key, modifiers,
                                 GTK_ACCEL_VISIBLE);
    }
  }
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(guarded_callback<on_item_activate>),
      new ItemBinding{handler, item.kind},
      [](gpointer data, GClosure*) { guarded([data] { delete static_cast<ItemBinding*>(data); }); },
      GConnectFlags{});
  return widget;
}

}  // namespace

GtkWidget* build_menu_bar(const menu::Menu& model, GtkAccelGroup* accelerators,
                          MenuHandler handler) {
  const auto shared = std::make_shared<MenuHandler>(std::move(handler));
  GtkWidget* bar = gtk_menu_bar_new();
  for (const menu::Submenu& submenu : model.submenus) {
    GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* items = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
    for (const menu::Item& item : submenu.items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(items), build_item(item, accelerators, shared));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
    // A disabled submenu greys out its title, so it cannot be opened.
    gtk_widget_set_sensitive(title, submenu.enabled);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

}  // namespace host::gtk
