#include "app/corvanerv1.h"

#include "app/settings.h"
#include "platform/ui/messagebox.h"

CCorvaneRV1App theApp;

CCorvaneRV1App::CCorvaneRV1App() = default;
CCorvaneRV1App::~CCorvaneRV1App() = default;

bool CCorvaneRV1App::LoadSoftwareSettings()
{
    db::Error error;
    // The recordset goes whichever way the load ends.
    struct RecordsetGuard {
        std::unique_ptr<db::Recordset>& rs;
        ~RecordsetGuard()
        {
            if (rs)
                rs->Close();
            rs.reset();
        }
    } guard{m_pRecordset};

    auto fail = [&error] {
        ui::ShowMessageBox(error.text);
        return false;
    };

    if (!m_pConnection || !m_pConnection->IsOpen()) {
        error.text = QStringLiteral("the database is not open");
        return fail();
    }
    m_pRecordset = std::make_unique<db::Recordset>();
    if (!m_pRecordset->Open(*m_pConnection, SettingsTable(), &error))
        return fail();
    m_strSQL = m_pRecordset->Source();
    if (!m_pRecordset->IsBOF() && !m_pRecordset->MoveFirst(&error))
        return fail();

    QVariant value;
    if (!m_pRecordset->GetField(SettingsValue2Column(), &value, &error))
        return fail();
    g_SettingsRow0Text2 = value.toString();
    if (!m_pRecordset->GetField(SettingsValueColumn(), &value, &error))
        return fail();
    ApplySettingsRow(0, value.toString());

    for (int row = 1; row < SETTINGS_ROW_COUNT; ++row) {
        if (!m_pRecordset->MoveNext(&error) || !m_pRecordset->GetField(SettingsValueColumn(), &value, &error))
            return fail();
        ApplySettingsRow(row, value.toString());
    }
    return true;
}
