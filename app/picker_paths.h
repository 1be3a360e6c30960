#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QQmlContext;

namespace tally::app {

// The path and URL rules of the program's own file and folder pickers. URLs
// are kept in the form Qt prints them (QUrl::toString: percent-escapes only
// where needed), the folder model's own form, so that URLs built here compare
// equal to the model's; paths become URLs and back through
// QUrl::fromLocalFile / toLocalFile, so names with "%", "#", blanks or Chinese
// characters survive both ways.
namespace picker {

// A URL as Qt prints it ("file:///a/100%.csv" gives "file:///a/100%25.csv").
QString canonical_url(const QString& url);
// A local path, or a URL, as a URL. A path without a leading "/" (a drive
// path such as "C:\x", or a bare name) is taken from the root.
QString path_to_url(const QString& path);
// What the user typed into the path field, trimmed, as a URL.
QString typed_to_url(const QString& text);
// The local path of a file URL or of an encoded absolute path without a
// scheme; any other text is returned as it is.
QString url_to_path(const QString& url);
// The local path with the platform's separators, as the path field shows it.
QString url_to_display(const QString& url);
// The URL to give the folder list model for a folder. The model reads the
// local path of its URL as a URL once more (so "#" would start a fragment and
// "%41" turn into "A"); a path percent-encoded once more before it is made a
// URL comes out of that second reading as itself.
QString folder_model_url(const QString& url);
// Whether a listed file lies outside the folder asked for, compared by clean
// paths (no "." or ".." parts, no doubled or trailing "/").
bool lies_outside(const QString& listed_path, const QString& folder_path);
// The patterns of a filter text: "(*.xlsx *.csv)" gives {"*.xlsx", "*.csv"};
// without parentheses (or with nothing in them) every file: {"*"}.
QStringList name_filters(const QString& filter_text);
// The type column: "文件夹", "文件" (no dot), or "CSV 文件" from the suffix.
QString type_text(const QString& name, bool is_dir);
// The folder the save dialog opens in, as a URL: the folder of the absolute
// path in the page's field, else the folder of the page's input file, else
// home. A folder that does not exist is passed over.
QString save_folder_url(const QString& field_path, const QString& input_path);
// The file that a name typed into the save dialog stands for: an absolute
// path as typed, any other name in the dialog's folder; empty for no name.
QString typed_save_path(const QString& folder_url, const QString& typed);
// What the save dialog's name field shows for a file chosen in it: its name
// when it lies in the dialog's folder, else its absolute path, so that the
// field always stands for that file.
QString save_field_text(const QString& folder_url, const QString& file_path);
// The name the save dialog's field starts with: the file name of the path in
// the page's field (empty for none).
QString save_start_name(const QString& field_path);

} // namespace picker

// The rules above for QML, published as the context property `pickerPaths`.
class PickerPaths : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    Q_INVOKABLE QString canonicalUrl(const QString& url) const;
    Q_INVOKABLE QString pathToUrl(const QString& path) const;
    Q_INVOKABLE QString typedToUrl(const QString& text) const;
    Q_INVOKABLE QString urlToPath(const QString& url) const;
    Q_INVOKABLE QString urlToDisplay(const QString& url) const;
    Q_INVOKABLE QStringList nameFilters(const QString& filterText) const;
    Q_INVOKABLE QString typeText(const QString& name, bool isDir) const;
    Q_INVOKABLE QString saveFolderUrl(const QString& fieldPath, const QString& inputPath) const;

    // Starts the save dialog just opened inside `window` (Qt Quick draws it
    // there where the desktop offers none of its own) in the folder of
    // `folderUrl` with `name` in its name field, and keeps every save dialog
    // of the window to one rule: its choice is the file that the name in its
    // field stands for (typed_save_path), at every keystroke, whenever its
    // folder changes and whatever the dialog selects by itself; a file picked
    // in the list puts its name into the field (save_field_text). Left alone
    // the dialog joins whatever is typed to its folder, takes it only once
    // Enter is pressed, and returns a file clicked in the list while the field
    // shows another name. An empty field leaves nothing chosen, so that its
    // OK button stays disabled. Enter in the field acts as that button, the
    // list highlights the file that the field names or none, and each
    // opening lists the folder as it is then. False when no such dialog is
    // open (the desktop's own dialog is in use).
    Q_INVOKABLE bool startSaveDialog(QObject* window, const QString& folderUrl, const QString& name) const;
    // The file name part of a path, and whether a file or folder of that path
    // exists.
    Q_INVOKABLE QString saveStartName(const QString& fieldPath) const;
    Q_INVOKABLE bool pathExists(const QString& path) const;

    // Sets the folder of a folder list model (Qt.labs.folderlistmodel) to the
    // folder of `url`, and keeps the model to that folder: the model still
    // delivers a listing that was under way when its folder changed, and after
    // a change to a missing folder nothing replaces those rows. Once the rows
    // have changed, rows of another folder are dropped by setting the folder
    // afresh (a missing folder then lists nothing, an existing one lists
    // again).
    Q_INVOKABLE void showFolder(QObject* folderModel, const QString& url) const;
};

// Publishes a PickerPaths as the context property "pickerPaths"; every engine
// that loads the pickers does this next to publishing `backend`.
void publish_picker_paths(QQmlContext& context);

} // namespace tally::app
