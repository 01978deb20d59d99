/*
 * A folder-valued grid item: its button runs a folder dialog that starts at the current value.
 * Only a confirmed path that differs from the value is stored through SetValue and reported to the
 * grid through NotifyChanged.
 */
#include "platform/ui/propertygridfileproperty.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/propertygridctrl.h"

// ---- CMFCPropertyGridFileProperty --------------------------------------------------------------

CMFCPropertyGridFileProperty::CMFCPropertyGridFileProperty(const QString& strName, const QString& strFolderName,
                                                           quintptr dwData, const QString& strDescr)
    : CMFCPropertyGridProperty(strName, QVariant(strFolderName), strDescr, dwData)
{
}

void CMFCPropertyGridFileProperty::OnClickButton(const QPoint&)
{
    QString folder = GetValue().toString();
    // Cancelling, or picking the folder already set, leaves the value untouched and sends no
    // change notification.
    if (!ChooseFolder(folder) || folder == GetValue().toString())
        return;
    SetValue(folder);
    NotifyChanged();
}

bool CMFCPropertyGridFileProperty::ChooseFolder(QString& strFolder)
{
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogKind::Folder;
    // With no grid, the dialog is opened without an owner widget.
    request.owner = GetGridCtrl() ? GetGridCtrl()->viewport() : nullptr;
    request.folder = strFolder;
    const std::optional<QString> folder = ui::RunFileDialog(request);
    if (!folder)
        return false;
    strFolder = *folder;
    return true;
}
