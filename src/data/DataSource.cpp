/*
 * Ties one table to its controls: edit requests pass to the table, and updateRecord() calls the
 * links in the order they were added.
 */
#include "data/DataSource.h"

#include <algorithm>

#include "data/Table.h"

namespace varko {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::DataSource(Table* table, QObject* parent) : QObject(parent)
{
    setTable(table);
}

DataSource::~DataSource()
{
    if (m_table)
        m_table->detach(this);
}

void DataSource::setTable(Table* table)
{
    if (m_table == table)
        return;
    if (m_table)
        m_table->detach(this);
    m_table = table;
    if (m_table)
        m_table->attach(this);
    // Emitted after the swap, so a slot calling table() already gets the new one, or null.
    emit dataSetChanged();
}

bool DataSource::edit()
{
    if (!m_table || !m_table->active())
        return false;
    if (m_table->state() == TableState::Browse && m_autoEdit)
        m_table->edit();
    return m_table->isEditing();
}

void DataSource::addLink(DataLink* link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void DataSource::removeLink(DataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void DataSource::updateRecord()
{
    if (m_updating)
        return;
    m_updating = true;
    try {
        // Iterates over a copy, since a link added or removed during the calls would invalidate
        // iterators into m_links.
        const std::vector<DataLink*> links = m_links;
        for (DataLink* l : links)
            l->updateRecord();
    } catch (...) {
        // Without this reset, one ConversionError would make every later call return at once.
        m_updating = false;
        throw;
    }
    m_updating = false;
}

} // namespace varko
