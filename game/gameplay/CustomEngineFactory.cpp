/*
 * Gives the engine a newly allocated CustomFileSystem, already wrapped in the intrusive pointer
 * that it returns.
 */
#include "gameplay/CustomEngineFactory.h"

#include "generic/io/FileSystem/CustomFileSystem.h"

CustomEngineFactory CustomEngineFactory::s_factory;

boost::intrusive_ptr<talvek::io::IFileSystem> CustomEngineFactory::createFileSystem()
{
    return boost::intrusive_ptr<talvek::io::IFileSystem>(new CustomFileSystem);
}
