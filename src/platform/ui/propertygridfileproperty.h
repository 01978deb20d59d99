#pragma once
#include "platform/ui/propertygridproperty.h"

// A folder item: the folder's path, typeable; its "..." button opens a folder dialog.
class CMFCPropertyGridFileProperty : public CMFCPropertyGridProperty {
public:
    CMFCPropertyGridFileProperty(const QString& strName, const QString& strFolderName,
                                 quintptr dwData = 0, const QString& strDescr = {});

    bool HasButton() const override { return true; }
    void OnClickButton(const QPoint& pt) override;

protected:
    // Asks the user for a folder starting at the current one; false when cancelled.
    virtual bool ChooseFolder(QString& strFolder);
};
