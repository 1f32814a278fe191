// Turns a file path into a data source in one call: with the decoder given or chosen from the
// extension, streamed from the file, read whole into memory or decoded whole into PCM. Every
// function returns an invalid handle (id -1) on failure and leaves nothing behind. Engine's
// thread only; the engine must be initialised.
#pragma once

#include "engine/Handle.h"
#include "engine/SonvelTypes.h"

namespace sonvel {

class SonvelUtils {
public:
    // Streamed from the file while it plays.
    static DataHandle LoadDataSourceFromFile(const char* path, int decoderType, int group);
    // Decoder from the extension: wav and vhw (MS WAV), ogg, mpc, mzq.
    static DataHandle LoadDataSourceFromFileAutoDetectDecoder(const char* path, int group);
    // Decoded whole into 16-bit PCM in memory; the file source dies at the next update.
    static DataHandle LoadDataSourceFromFileAsRAW(const char* path, int decoderType, int group);
    // The whole file read into memory first.
    static DataHandle LoadDataSourceFromFileToRAM(const char* path, int decoderType, int group);
    // By flags: SONVEL_LOAD_ASYNC loads at the next update; else bit 1 reads into memory; else
    // SONVEL_LOAD_DECODE decodes; else streams.
    static DataHandle LoadDataSourceFromFileEx(const char* path, int decoderType,
                                               SonvelSourceLoadingFlags flags, int group);
    // Decoder from the extension (wav, ogg, mpc, mzq; not vhw), then by flags. The user data
    // is not used.
    static DataHandle LoadDataSourceFromFileAutoDetectDecoderEx(const char* path, int group,
                                                                SonvelSourceLoadingFlags flags,
                                                                DataHandleUserData* userData);
};

}  // namespace sonvel
