#pragma once
// The setup wizard: drive model, link, position limits, rated values, in this order. It keeps
// nothing itself: each page stores what the user chooses when it is chosen.
#include <QWizard>

class CDeviceSelectPage;
class CCommuSetPage;
class CPosLimitPage;
class CRatedParaRead;

class CWizardDlg : public QWizard {
    Q_OBJECT
public:
    explicit CWizardDlg(const QString& caption = QString(), QWidget* parent = nullptr, int startPage = 0);

    CDeviceSelectPage* DevicePage() const { return m_pDevice; }
    CCommuSetPage* LinkPage() const { return m_pLink; }
    CPosLimitPage* LimitPage() const { return m_pLimits; }
    CRatedParaRead* RatedPage() const { return m_pRated; }

private:
    CDeviceSelectPage* m_pDevice = nullptr;
    CCommuSetPage* m_pLink = nullptr;
    CPosLimitPage* m_pLimits = nullptr;
    CRatedParaRead* m_pRated = nullptr;
};
