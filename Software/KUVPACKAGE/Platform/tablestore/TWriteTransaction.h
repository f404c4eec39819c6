#pragma once
// The work of one step in one write transaction, so that it reaches the disk with one sync and
// all at once. Takes part in a transaction that is already open (its owner commits); otherwise
// begins one, and rolls it back unless commit() was called.
#include "TableStore.h"

class TWriteTransaction {
public:
    explicit TWriteTransaction(TDatabase &db) : m_db(db)
    {
        if (!m_db.inTransaction()) {
            m_db.beginTransaction();
            m_owner = true;
        }
    }
    ~TWriteTransaction()
    {
        if (m_owner && m_db.inTransaction())
            m_db.rollback();
    }
    TWriteTransaction(const TWriteTransaction &) = delete;
    TWriteTransaction &operator=(const TWriteTransaction &) = delete;

    void commit()
    {
        if (m_owner)
            m_db.commit();
    }

private:
    TDatabase &m_db;
    bool m_owner = false;
};
