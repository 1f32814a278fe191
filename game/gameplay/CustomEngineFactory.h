// The game's engine object factory: the device's file system is a CustomFileSystem, so that the
// engine reads the game's resources by name. The one instance is constructed during static
// initialisation and so becomes the registered factory of every program holding this file.
#pragma once

#include "talvek/device/CEngineFactory.h"

class CustomEngineFactory : public talvek::CEngineFactory {
public:
    // A new CustomFileSystem; the pointer holds its only reference.
    boost::intrusive_ptr<talvek::io::IFileSystem> createFileSystem() override;

    static CustomEngineFactory s_factory;
};
