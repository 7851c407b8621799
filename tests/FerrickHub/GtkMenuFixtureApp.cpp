// A small GTK 3 program with the same menus as the Qt fixture: nested menus,
// disabled items and shortcuts. GTK 3 exposes its menus over AT-SPI on its
// own; each activated item appends its label and a line feed to the file
// named by the first argument.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

// Stays empty when the program gets no argument, and record() then writes nothing.
std::string recordPath;
// Shared by add() and submenu(), so main() must create it before it builds the first menu.
GtkAccelGroup *accelerators = nullptr;

// Opens the file for appending and closes it again on each activation, so a line is flushed as
// soon as the item has run and a reader need not wait for the program to end. A file that can't be
// opened is skipped silently.
void record(GtkMenuItem *item, gpointer)
{
    if (recordPath.empty())
        return;
    if (FILE *file = std::fopen(recordPath.c_str(), "a")) {
        std::fprintf(file, "%s\n", gtk_menu_item_get_label(item));
        std::fclose(file);
    }
}

// Appends an item to the menu. A key of 0 means no shortcut, and the accelerator group is then
// left alone.
GtkWidget *add(GtkWidget *menu, const char *label, guint key = 0, GdkModifierType modifiers = GdkModifierType(0),
               bool enabled = true)
{
    GtkWidget *item = gtk_menu_item_new_with_label(label);
    if (key != 0)
        gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    gtk_widget_set_sensitive(item, enabled);
    g_signal_connect(item, "activate", G_CALLBACK(record), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

// Returns the new inner menu, not the item that opens it, so the result can be passed straight to
// add() or to submenu() again for deeper nesting.
GtkWidget *submenu(GtkWidget *shell, const char *label)
{
    GtkWidget *item = gtk_menu_item_new_with_label(label);
    GtkWidget *menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    return menu;
}

} // namespace

int main(int argc, char **argv)
{
    // Takes GTK's own options out of argv, so the record path is read from argv[1] after this
    // call.
    gtk_init(&argc, &argv);
    if (argc > 1)
        recordPath = argv[1];
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "GTK menu fixture");
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 240);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget *bar = gtk_menu_bar_new();
    GtkWidget *file = submenu(bar, "File");
    add(file, "New Tab", GDK_KEY_t, GDK_CONTROL_MASK);
    add(file, "Save", GDK_KEY_s, GDK_CONTROL_MASK);
    // In C++ the two flags combined with | give an integer, which needs a cast back to the enum
    // type.
    add(file, "Save As…", GDK_KEY_s, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    gtk_menu_shell_append(GTK_MENU_SHELL(file), gtk_separator_menu_item_new());
    GtkWidget *exportMenu = submenu(file, "Export");
    add(exportMenu, "PDF");
    // The deepest level: PNG is reached through File, Export and Image.
    GtkWidget *image = submenu(exportMenu, "Image");
    add(image, "PNG");
    add(image, "JPEG");
    // Disabled but with a shortcut, so a reader of the menus meets both properties on one item.
    add(file, "Print", GDK_KEY_p, GDK_CONTROL_MASK, false);
    GtkWidget *edit = submenu(bar, "Edit");
    add(edit, "Undo", GDK_KEY_z, GDK_CONTROL_MASK, false);
    // Letters outside ASCII check that labels pass through as UTF-8, both in the menu and in the
    // recorded line.
    add(edit, "Café Crème");

    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("GTK menu fixture"), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
