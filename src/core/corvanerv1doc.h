#pragma once
// The one document: it holds no data, keeps the fixed title "沃澜" and owns the current work view.
#include <QList>
#include <QObject>
#include <QString>

class CView;
class QDataStream;

class CCorvaneRV1Doc : public QObject {
    Q_OBJECT
public:
    explicit CCorvaneRV1Doc(QObject* parent = nullptr);
    // Views still attached are detached, not deleted.
    ~CCorvaneRV1Doc() override;

    static QString FixedTitle() { return QStringLiteral("沃澜"); }

    // Ignores the title given: the title is always "沃澜".
    void SetTitle(const QString& title);
    QString GetTitle() const { return m_strTitle; }
    // The file the document was last opened from or saved to; the title stays.
    void SetPathName(const QString& path);
    QString GetPathName() const { return m_strPathName; }

    // A new, empty document: forgets the file name. Always succeeds.
    bool OnNewDocument();
    // Opens the file at path as the document: it is opened for reading (without blocking; only a
    // regular file) and nothing is read from it. False, with the box text in *error, when it
    // cannot be opened; *missing then tells whether nothing of that name is there. The document's
    // file is path afterwards; the title stays.
    bool OnOpenDocument(const QString& path, QString* error = nullptr, bool* missing = nullptr);
    // Saves the document to path: an empty file, written whole or not at all (only a regular file
    // or a new one). False, with the box text in *error, when it cannot be written. The document's
    // file is path afterwards; the title stays.
    bool OnSaveDocument(const QString& path, QString* error = nullptr);
    // Stores and loads nothing.
    void Serialize(QDataStream& ar);

    // The first attached view whose class is pClass or derives from it; when none is, the last
    // view visited (so outside a view switch: the one work view, whatever its class). nullptr
    // when no view is attached; a null pClass matches none.
    CView* GetView(const QMetaObject* pClass) const;
    template <class T>
    T* GetView() const
    {
        return qobject_cast<T*>(GetView(&T::staticMetaObject));
    }

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    QList<CView*> Views() const { return m_viewList; }

private:
    QString m_strTitle;
    QString m_strPathName;
    QList<CView*> m_viewList;
};
