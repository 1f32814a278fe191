// Attribute sets through attribute XML files below the data root, written and read as the engine
// does, and the locale the environment names for the length of a test, so that numbers are
// written and read under it.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLAttributesWriter.h"
#include "talvek/io/CXMLWriter.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/io/IXMLReader.h"
#include "testsupport/talvek/Adopt.h"

namespace attributefile {

// Writes the set's current group to the file, with the XML header.
inline void write(talvek::io::IAttributes* set, const char* name)
{
    auto file = testsupport::adopt(talvek::io::createWriteFile(name, false));
    ASSERT_NE(file, nullptr) << name;
    auto xml = testsupport::adopt(new talvek::io::CXMLWriter(file.get()));
    file.reset();
    {
        talvek::io::CXMLAttributesWriter writer(xml.get(), true);
        EXPECT_TRUE(writer.write(set));
    }
    xml.reset();  // closes the file
}

// Reads the file into the set from the start of the document; false when it does not open or
// does not read.
inline bool read(const char* name, talvek::io::IAttributes* set)
{
    const auto file = testsupport::adopt(talvek::io::createReadFile(name));
    if (!file)
        return false;
    const auto xml = testsupport::adopt(talvek::io::createIXMLReader(file.get()));
    bool read;
    {
        talvek::io::CXMLAttributesReader reader(xml.get(), false);
        read = reader.read(set);
    }
    return read;
}

class CScopedEnvironmentLocale {
public:
    CScopedEnvironmentLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        std::setlocale(LC_ALL, "");
    }
    ~CScopedEnvironmentLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    CScopedEnvironmentLocale(const CScopedEnvironmentLocale&) = delete;
    CScopedEnvironmentLocale& operator=(const CScopedEnvironmentLocale&) = delete;

private:
    std::string m_previous;
};

}  // namespace attributefile
