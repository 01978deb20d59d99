#pragma once
// The setup wizard's first two pages: the drive model (stored in row 49 at each change), and the
// link (the link settings dialog, connect/disconnect, and the working folder stored in row 27).
#include <QWizardPage>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The drive models in the order the wizard lists them (index = drive model index).
QStringList DriveModelNames();

// Stores a model chosen by the user: the index, its group (and the reply wait that goes with the
// group), and row 49.
void ChooseDriveModel(int index);

// Stores a working folder typed or picked by the user in g_WorkingFolder and row 27. A folder that
// does not exist is refused with a box (false). Nothing is written when text is what is stored.
bool CommitWorkingFolder(const QString& text, QWidget* owner);

class CDeviceSelectPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CDeviceSelectPage(QWidget* parent = nullptr);
    QComboBox* ModelCombo() const { return m_cbModel; }
    void OnModelSelChange(int index);

private:
    QComboBox* m_cbModel = nullptr;
};

// An edit with a browse button for a folder. The text counts as committed when editing finished
// (Enter or leaving the edit) or a folder was picked.
class CMyEditBrowseCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CMyEditBrowseCtrl(QWidget* parent = nullptr);
    QLineEdit* Edit() const { return m_edit; }
    QToolButton* BrowseButton() const { return m_browse; }
    QString text() const;
    void setText(const QString& text);

signals:
    void committed(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnBrowse();
    void CommitIfModified();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_browse = nullptr;
};

class CCommuSetPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CCommuSetPage(QWidget* parent = nullptr);

    void initializePage() override;
    // Next: the working folder is committed; a folder that does not exist keeps the page.
    bool validatePage() override;
    // Back: the working folder is committed (a refused one is not stored).
    void cleanupPage() override;

    void OnLinkSettings();
    // Connects or disconnects the serial link by the link state at the time of the click, under
    // the busy rule; nothing with an Ethernet link.
    void OnConnect();

    QPushButton* LinkSettingsButton() const { return m_btnLinkSettings; }
    QPushButton* ConnectButton() const { return m_btnConnect; }
    CMyEditBrowseCtrl* FolderEdit() const { return m_editFolder; }

private:
    QPushButton* m_btnLinkSettings = nullptr;
    QPushButton* m_btnConnect = nullptr;
    CMyEditBrowseCtrl* m_editFolder = nullptr;
};
