#pragma once
// Stand-ins for the platform's pickers and sheets: an image picker (photo library from a
// folder of pictures; there is no camera), a document picker and a share sheet. A picked
// picture is copied into the app's inbox (fnd::inbox, within kMaxPictureBytes) and only the
// copy is handed on; picked documents
// are handed on as chosen, for the receiver to copy (the application delegate copies what
// it accepts). The user's files are never moved or deleted.

#include "platform/foundation/value.h"
#include "platform/kit/navigation/view_controller.h"

#include <QStringList>
#include <QUrl>

class QFileDialog;

namespace kit {

class ImagePickerController;

class ImagePickerDelegate
{
public:
    virtual ~ImagePickerDelegate() = default;
    // info: "image" is not carried (QImage); "path" the inbox copy of the picture.
    virtual void imagePickerDidFinish(ImagePickerController *picker, const QImage &image,
                                      const fnd::Dict &info) = 0;
    virtual void imagePickerDidCancel(ImagePickerController *picker) = 0;
};

class ImagePickerController : public ViewController
{
public:
    enum SourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
    static bool isSourceTypeAvailable(qint64 type);

    // The largest picture file taken: as large as the app's image loader reads.
    static constexpr qint64 kMaxPictureBytes = 64 << 20;

    explicit ImagePickerController(qint64 sourceType = PhotoLibrary, QObject *parent = nullptr);
    qint64 sourceType() const { return m_type; }
    ImagePickerDelegate *delegate = nullptr;
    // What a person's choice in the file panel does (tests call it directly): a picture the
    // app cannot take is refused with why, and the panel stays.
    void choose(const QString &path);
    void cancel();

protected:
    void loadView() override;
    void layoutChildViews() override;
    // The file name takes the keyboard.
    void viewDidAppear(bool animated) override;

private:
    // Tells why a chosen file is not taken; the panel stays for another choice.
    void refuse(const QString &path, const QString &why);

    qint64 m_type;
    QPointer<QFileDialog> m_dialog;
};

class DocumentPickerController : public ViewController
{
public:
    // Name filters such as "Text (*.txt)"; empty takes any file.
    explicit DocumentPickerController(const QStringList &filters = {}, QObject *parent = nullptr);
    bool allowsMultipleSelection = false;
    // The picked files, once the panel has gone, or an empty list when cancelled.
    std::function<void(const QStringList &paths)> didPick;
    void choose(const QStringList &paths);
    void cancel();

protected:
    void loadView() override;
    void layoutChildViews() override;
    // The file name takes the keyboard.
    void viewDidAppear(bool animated) override;

private:
    QStringList m_filters;
    QPointer<QFileDialog> m_dialog;
};

// A folder panel: the chosen folder itself is handed on (nothing is copied).
class FolderPickerController : public ViewController
{
public:
    explicit FolderPickerController(const QString &startFolder = {}, QObject *parent = nullptr);
    // The chosen folder, or an empty text when cancelled.
    std::function<void(const QString &folder)> didPick;
    void choose(const QString &folder);
    void cancel();

protected:
    void loadView() override;
    void layoutChildViews() override;

private:
    QString m_start;
    QPointer<QFileDialog> m_dialog;
};

// The app's open panel over a screen: the picked files go to the application delegate
// (applicationOpenFiles) to be received as files handed to the app from outside are. Nothing
// when the screen is not shown.
void presentOpenPanel(ViewController *from, const QStringList &filters = {});

// A share sheet: texts, addresses and files offered to copy to the pasteboard (a text file
// as its content, any other file as a file, through a copy the pasteboard keeps, since the
// caller may delete the file once the sheet closes) or to save a copy of the files into a
// folder.
class ActivityViewController : public ViewController
{
public:
    static constexpr const char *kCopy = "copy";
    static constexpr const char *kSaveToFolder = "saveToFolder";

    explicit ActivityViewController(const fnd::Array &items, QObject *parent = nullptr);
    // activity type, whether it was done, and for "save to folder" the folder it went to.
    std::function<void(const QString &, bool, const QString &)> completion;
    // Where "save to folder" puts copies (a folder panel asks when empty).
    QString targetFolder;
    void perform(const QString &activity);

protected:
    void loadView() override;

private:
    void finish(const QString &activity, bool done, const QString &folder = {});
    fnd::Array m_items;
};

} // namespace kit
