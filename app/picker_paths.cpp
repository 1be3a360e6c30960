#include "app/picker_paths.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QUrl>

namespace tally::app {

namespace picker {

namespace {

// Percent-encodes every part of a path as a URL component would be (ASCII
// letters, digits and -_.!~*'() stay), keeping "/" and ":".
QString encoded_path(const QString& path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/:!*'()")));
}

} // namespace

QString canonical_url(const QString& url)
{
    return QUrl(url).toString();
}

QString path_to_url(const QString& path)
{
    if (path.startsWith(QLatin1String("file:"))) return canonical_url(path);
    QString local = path;
    if (!local.startsWith(QLatin1Char('/')))
        local = QLatin1Char('/') + local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(local).toString();
}

QString typed_to_url(const QString& text)
{
    return path_to_url(text.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/')));
}

QString url_to_path(const QString& url)
{
    const QUrl parsed(url);
    if (parsed.isLocalFile()) return parsed.toLocalFile();
    // Qt Quick's own save dialog hands its choice over as an encoded path
    // without a scheme ("/tmp/100%25.csv").
    if (parsed.isValid() && parsed.scheme().isEmpty() && url.startsWith(QLatin1Char('/')))
        return parsed.path(QUrl::FullyDecoded);
    return url;
}

QString url_to_display(const QString& url)
{
    return QDir::toNativeSeparators(url_to_path(url));
}

QString folder_model_url(const QString& url)
{
    return QLatin1String("file://") + encoded_path(encoded_path(url_to_path(url)));
}

bool lies_outside(const QString& listed_path, const QString& folder_path)
{
    // The folder part of "/x" is "/", so the root folder's rows are its own.
    return QDir::cleanPath(QFileInfo(listed_path).path()) != QDir::cleanPath(folder_path);
}

QStringList name_filters(const QString& filter_text)
{
    static const QRegularExpression parenthesised(QStringLiteral("\\(([^)]*)\\)"));
    const QRegularExpressionMatch match = parenthesised.match(filter_text);
    const QStringList patterns =
        match.hasMatch() ? match.captured(1).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)
                         : QStringList();
    return patterns.isEmpty() ? QStringList{QStringLiteral("*")} : patterns;
}

QString type_text(const QString& name, bool is_dir)
{
    if (is_dir) return QStringLiteral("文件夹");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringLiteral("文件") : name.mid(dot + 1).toUpper() + QStringLiteral(" 文件");
}

QString save_folder_url(const QString& field_path, const QString& input_path)
{
    for (const QString& path : {field_path, input_path}) {
        if (!QDir::isAbsolutePath(path)) continue;
        const QString folder = QFileInfo(path).absolutePath();
        if (QFileInfo(folder).isDir()) return QUrl::fromLocalFile(folder).toString();
    }
    return QUrl::fromLocalFile(QDir::homePath()).toString();
}

QString typed_save_path(const QString& folder_url, const QString& typed)
{
    if (typed.isEmpty()) return QString();
    if (QDir::isAbsolutePath(typed)) return typed;
    return QDir(url_to_path(folder_url)).filePath(typed);
}

QString save_field_text(const QString& folder_url, const QString& file_path)
{
    const QFileInfo file(file_path);
    if (QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(url_to_path(folder_url)))
        return file.fileName();
    return file_path;
}

QString save_start_name(const QString& field_path)
{
    return QFileInfo(field_path).fileName();
}

} // namespace picker

namespace {

// Keeps one save dialog's choice to the name in its name field (see
// startSaveDialog). A child of the field, so it goes with the dialog. The
// dialog's own handlers run before it and are overruled.
class TypedNameFollower : public QObject {
    Q_OBJECT
  public:
    TypedNameFollower(QObject* field, QObject* dialog) : QObject(field), field_(field), dialog_(dialog)
    {
        // The field shows the name of the dialog's choice through a binding,
        // which would cut a typed path down to its last part at every
        // keystroke. Written as QML writes it, the text drops that binding;
        // the field is kept by this object from then on.
        QQmlProperty::write(field, QStringLiteral("text"), field->property("text"));
        folder_ = folder();
        connect(field, SIGNAL(textEdited()), this, SLOT(take()));
        connect(field, SIGNAL(editingFinished()), this, SLOT(take()));
        connect(field, SIGNAL(textChanged()), this, SLOT(highlight_later()));
        connect(field, SIGNAL(accepted()), this, SLOT(accept_name()));
        connect(dialog, SIGNAL(currentFolderChanged(QUrl)), this, SLOT(take_in_new_folder()));
        connect(dialog, SIGNAL(selectedFileChanged(QUrl)), this, SLOT(follow_selection(QUrl)));
        list_ = dialog->property("contentItem").value<QObject*>();
        model_ =
            list_ ? qobject_cast<QAbstractItemModel*>(list_->property("model").value<QObject*>()) : nullptr;
        if (model_) {
            // The list highlights a row by itself as it fills and as the
            // dialog moves through it; each time the field's file takes it back.
            connect(list_, SIGNAL(currentIndexChanged()), this, SLOT(highlight_later()));
            connect(list_, SIGNAL(countChanged()), this, SLOT(highlight_later()));
            connect(model_, &QAbstractItemModel::rowsInserted, this, &TypedNameFollower::highlight_later);
            connect(model_, &QAbstractItemModel::rowsRemoved, this, &TypedNameFollower::highlight_later);
            connect(model_, &QAbstractItemModel::modelReset, this, &TypedNameFollower::highlight_later);
        }
    }

    void start(const QString& folder_url, const QString& name)
    {
        dialog_->setProperty("currentFolder", QUrl(folder_url));
        field_->setProperty("text", name);
        take_in_new_folder();
        // The folder as it is now: the model keeps the sizes and times of its
        // last listing of a folder, even of a file replaced since.
        if (model_) {
            const QVariant listed = model_->property("folder");
            model_->setProperty("folder", QUrl());
            model_->setProperty("folder", listed);
        }
        highlight_later();
    }

  private slots:
    void take()
    {
        const QString path = typed_path();
        taking_ = true;
        dialog_->setProperty("selectedFile", path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
        taking_ = false;
    }
    // A name in the field goes with the dialog into the folder it enters;
    // what the dialog selects there by itself is dropped.
    void take_in_new_folder()
    {
        folder_ = folder();
        take();
        highlight_later();
    }
    // The dialog chose by itself: a click on a file (or a key that moves
    // through the list) puts that file's name into the field; any other
    // choice (a folder, a name joined to the folder on Enter) gives way to
    // the name in the field. A choice made while the folder changes is left
    // to take_in_new_folder.
    void follow_selection(const QUrl& selected)
    {
        if (taking_ || folder() != folder_) return;
        const QString path = selected.isLocalFile() ? selected.toLocalFile() : QString();
        if (!path.isEmpty() && QFileInfo(path).isFile())
            field_->setProperty("text", picker::save_field_text(folder_, path));
        take();
    }
    // Enter in the field acts as the dialog's OK button: a folder is
    // entered, a file accepted (and asked about where it exists, as after
    // the button), an empty field does nothing.
    void accept_name()
    {
        take();
        const QString path = typed_path();
        if (path.isEmpty() || !dialog_->property("visible").toBool()) return;
        if (QFileInfo(path).isDir())
            dialog_->setProperty("currentFolder", QUrl::fromLocalFile(path));
        else
            QMetaObject::invokeMethod(dialog_, "accept");
    }
    // Once per turn of the event loop, after the list's own changes.
    void highlight_later()
    {
        if (highlight_pending_ || !model_) return;
        highlight_pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                highlight_pending_ = false;
                highlight();
            },
            Qt::QueuedConnection);
    }

  private:
    QString folder() const { return dialog_->property("currentFolder").toUrl().toString(); }
    QString typed_path() const
    {
        return picker::typed_save_path(folder_, field_->property("text").toString());
    }

    // The list highlights the file that the field names, or nothing: a
    // highlighted row reads as the choice.
    void highlight()
    {
        const int role = model_->roleNames().key(QByteArrayLiteral("filePath"), -1);
        if (role < 0) return;
        const QString path = QDir::cleanPath(typed_path());
        int row = -1;
        for (int r = 0; !path.isEmpty() && r < model_->rowCount(); ++r)
            if (QDir::cleanPath(model_->index(r, 0).data(role).toString()) == path) row = r;
        // Not while the list has not taken in the row yet: it would not
        // keep the index.
        if (row >= list_->property("count").toInt()) return;
        if (list_->property("currentIndex").toInt() == row) return;
        // Set as the dialog sets it itself, without its handler of a move
        // through the list: the choice is the field's already.
        const QSignalBlocker quiet(list_);
        list_->setProperty("currentIndex", row);
    }

    QObject* field_;
    QObject* dialog_;
    QObject* list_ = nullptr;
    QAbstractItemModel* model_ = nullptr;
    QString folder_;
    bool taking_ = false;
    bool highlight_pending_ = false;
};

// Keeps one folder list model to the folder asked for (see showFolder). It is
// a child of the model and checks through a queued call of its own, not a QML
// Timer: the check goes with the model, runs no script of a window that QML
// has already let go of, and stays off the animation clock that drives QML
// timers.
class FolderKeeper : public QObject {
    Q_OBJECT
  public:
    explicit FolderKeeper(QAbstractItemModel* model) : QObject(model), model_(model)
    {
        const auto changed = [this] { check_later(); };
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
    }

    void show(const QString& url)
    {
        folder_path_ = picker::url_to_path(url);
        model_->setProperty("folder", QUrl(picker::folder_model_url(url)));
    }

  private:
    // Once per turn of the event loop, however many row changes came.
    void check_later()
    {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                check();
            },
            Qt::QueuedConnection);
    }

    void check()
    {
        if (model_->rowCount() == 0) return;
        const int role = model_->roleNames().key(QByteArrayLiteral("filePath"), -1);
        if (role < 0) return;
        if (!picker::lies_outside(model_->index(0, 0).data(role).toString(), folder_path_)) return;
        const QVariant folder = model_->property("folder");
        model_->setProperty("folder", QUrl());
        model_->setProperty("folder", folder);
    }

    QAbstractItemModel* model_;
    QString folder_path_;
    bool pending_ = false;
};

} // namespace

QString PickerPaths::canonicalUrl(const QString& url) const
{
    return picker::canonical_url(url);
}
QString PickerPaths::pathToUrl(const QString& path) const
{
    return picker::path_to_url(path);
}
QString PickerPaths::typedToUrl(const QString& text) const
{
    return picker::typed_to_url(text);
}
QString PickerPaths::urlToPath(const QString& url) const
{
    return picker::url_to_path(url);
}
QString PickerPaths::urlToDisplay(const QString& url) const
{
    return picker::url_to_display(url);
}
QStringList PickerPaths::nameFilters(const QString& filterText) const
{
    return picker::name_filters(filterText);
}
QString PickerPaths::typeText(const QString& name, bool isDir) const
{
    return picker::type_text(name, isDir);
}

QString PickerPaths::saveFolderUrl(const QString& fieldPath, const QString& inputPath) const
{
    return picker::save_folder_url(fieldPath, inputPath);
}

bool PickerPaths::startSaveDialog(QObject* window, const QString& folderUrl, const QString& name) const
{
    bool started = false;
    if (!window) return started;
    for (QObject* field : window->findChildren<QObject*>(QStringLiteral("fileNameTextField"))) {
        // The dialog that the field belongs to.
        QObject* dialog = field->parent();
        while (dialog && !dialog->inherits("QQuickFileDialogImpl"))
            dialog = dialog->parent();
        if (!dialog) continue;
        auto* follower = field->findChild<TypedNameFollower*>(QString(), Qt::FindDirectChildrenOnly);
        if (!follower) follower = new TypedNameFollower(field, dialog);
        // The one just opened: the others are closed.
        if (dialog->property("visible").toBool()) {
            follower->start(folderUrl, name);
            started = true;
        }
    }
    return started;
}

QString PickerPaths::saveStartName(const QString& fieldPath) const
{
    return picker::save_start_name(fieldPath);
}

bool PickerPaths::pathExists(const QString& path) const
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

void PickerPaths::showFolder(QObject* folderModel, const QString& url) const
{
    auto* model = qobject_cast<QAbstractItemModel*>(folderModel);
    if (!model) return;
    auto* keeper = model->findChild<FolderKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keeper) keeper = new FolderKeeper(model);
    keeper->show(url);
}

void publish_picker_paths(QQmlContext& context)
{
    context.setContextProperty(QStringLiteral("pickerPaths"), new PickerPaths(&context));
}

} // namespace tally::app

#include "picker_paths.moc"
