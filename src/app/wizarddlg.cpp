/*
 * Builds the four-page setup wizard in classic style with fixed page ids 0 to 3 and localized
 * button texts.
 */
#include "app/wizarddlg.h"

#include "link/setuppages.h"
#include "params/ratedpararead.h"
#include "tools/poslimitpage.h"

CWizardDlg::CWizardDlg(const QString& caption, QWidget* parent, int startPage) : QWizard(parent)
{
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
    // The Back button stays visible even on the start page.
    setOption(QWizard::NoBackButtonOnStartPage, false);
    m_pDevice = new CDeviceSelectPage(this);
    m_pLink = new CCommuSetPage(this);
    m_pLimits = new CPosLimitPage(this);
    m_pRated = new CRatedParaRead(this);
    setPage(0, m_pDevice);
    setPage(1, m_pLink);
    setPage(2, m_pLimits);
    setPage(3, m_pRated);
    // A start page outside 0..3 falls back to 0, so 7 opens the device page.
    setStartId(startPage >= 0 && startPage <= 3 ? startPage : 0);
    setButtonText(QWizard::BackButton, QStringLiteral("< 上一步(&B)"));
    setButtonText(QWizard::NextButton, QStringLiteral("下一步(&N) >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("完成"));
    setButtonText(QWizard::CancelButton, QStringLiteral("取消"));
    setMinimumSize(560, 380);
}
