#include "platform/ui/propertygridfileproperty.h"
#include "platform/ui/propertygridctrl.h"

#include <QFileDialog>

// ---- CMFCPropertyGridFileProperty --------------------------------------------------------------

CMFCPropertyGridFileProperty::CMFCPropertyGridFileProperty(const QString& strName, const QString& strFolderName,
                                                           quintptr dwData, const QString& strDescr)
    : CMFCPropertyGridProperty(strName, QVariant(strFolderName), strDescr, dwData)
{
}

void CMFCPropertyGridFileProperty::OnClickButton(const QPoint&)
{
    QString folder = GetValue().toString();
    if (!ChooseFolder(folder) || folder == GetValue().toString())
        return;
    SetValue(folder);
    NotifyChanged();
}

bool CMFCPropertyGridFileProperty::ChooseFolder(QString& strFolder)
{
    QWidget* surface = GetGridCtrl() ? GetGridCtrl()->viewport() : nullptr;
    const QString folder = QFileDialog::getExistingDirectory(surface, QString(), strFolder);
    if (folder.isEmpty())
        return false;
    strFolder = folder;
    return true;
}
