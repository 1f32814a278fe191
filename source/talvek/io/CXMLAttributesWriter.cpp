/*
 * Walks a tree of attribute groups and emits it as nested XML elements. For each group it writes
 * the opening tag and the attributes first, then the child groups, then the closing tag. The walk
 * moves the set's own current group, so the stack of open groups and the set must enter and leave
 * levels together. When it ends, the set is back at the group where it started.
 */
#include "talvek/io/CXMLAttributesWriter.h"

#include <vector>

#include "talvek/core/SAllocator.h"
#include "talvek/core/numberText.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/IXMLWriter.h"
#include "talvek/io/attributeConversions.h"

namespace talvek {
namespace io {

CXMLAttributesWriter::CXMLAttributesWriter(IXMLWriter* writer, bool writeHeader,
                                           const char16_t* elementName)
    : m_writer(writer), m_writeHeader(writeHeader),
      m_elementName(elementName ? elementName : u"attributes")
{
}

bool CXMLAttributesWriter::write(IAttributes* set)
{
    // Nothing to write counts as success.
    if (!m_writer || !set) {
        return true;
    }
    if (m_writeHeader) {
        m_writer->writeXMLHeader();
    }
    m_writer->writeElement(m_elementName, false);
    m_writer->writeLineBreak();

    // Depth-first over the groups with an explicit stack, so that deep nesting cannot exhaust
    // the call stack. Each entry is a group being written: its next child, and whether it got an
    // element of its own.
    struct SOpenGroup {
        int nextChild;
        bool named;
    };
    std::vector<SOpenGroup, core::SAllocator<SOpenGroup>> open;
    bool named = false;
    // The starting group goes through the same path as the others, so it gets a "group" element of
    // its own if it has a name.
    openGroup(set, named);
    open.push_back({0, named});
    while (!open.empty()) {
        const int child = open.back().nextChild;
        if (child < set->getGroupsCount()) {
            // Advanced before the push, since back() then refers to the child. On return the loop
            // continues with the next sibling.
            ++open.back().nextChild;
            set->setGroup(static_cast<unsigned>(child));
            openGroup(set, named);
            open.push_back({0, named});
            continue;
        }
        // An unnamed group got no opening tag, so its attributes and children appear directly in
        // the enclosing element.
        if (open.back().named) {
            m_writer->writeClosingTag(u"group");
            m_writer->writeLineBreak();
        }
        open.pop_back();
        // The first entry was not entered through setGroup, so it has no matching pop.
        if (!open.empty()) {
            set->pop();
        }
    }

    m_writer->writeClosingTag(m_elementName);
    m_writer->writeLineBreak();
    return true;
}

// Writes the current group's start and attributes, but not its children. It reports through named
// whether a tag was opened, which write must remember to close it.
void CXMLAttributesWriter::openGroup(IAttributes* set, bool& named)
{
    const core::stringc groupName = set->getGroupName();
    named = !groupName.empty();
    if (named) {
        m_writer->writeElement(u"group", false, u"name",
                               core::stringc2stringw(groupName.c_str()).c_str());
        m_writer->writeLineBreak();
    }
    for (int i = 0; i < set->getAttributeCount(); ++i) {
        writeAttribute(set, i);
    }
}

void CXMLAttributesWriter::writeAttribute(IAttributes* set, int index)
{
    const core::stringw name = core::stringc2stringw(set->getAttributeName(index));
    if (set->getAttributeType(index) == EAK_STRINGWARRAY) {
        const StringWArray texts = set->getArray(index);
        // Names and values run in parallel and must grow together: the texts "a" and "b" give
        // name, count="2", value0="a" and value1="b".
        StringWArray names{u"name", u"count"};
        StringWArray values{name, core::int2stringw(static_cast<int>(texts.size()))};
        for (size_t i = 0; i < texts.size(); ++i) {
            names.push_back(u"value" + core::int2stringw(static_cast<int>(i)));
            values.push_back(texts[i]);
        }
        m_writer->writeElement(set->getAttributeTypeString(index), true, names, values);
    } else {
        m_writer->writeElement(set->getAttributeTypeString(index), true, u"name", name.c_str(),
                               u"value", set->getStringW(index).c_str());
    }
    m_writer->writeLineBreak();
}

}  // namespace io
}  // namespace talvek
