// The facade and the engine without an output: handles, data sources, types, loading and the
// update's bookkeeping.
#include "engine/SonvelEngine.h"

#include <cmath>
#include <cstdio>

#include "decoders/DecoderRaw.h"
#include "engine/SonvelUtils.h"
#include "native/SonvelNativeSubDecoder.h"
#include "sonvel/engine/EngineTestSupport.h"
#include "streams/StreamMemoryBuffer.h"
#include "testsupport/LogCapture.h"

namespace {

using sonvel::DataHandle;
using sonvel::EmitterHandle;
using sonveltest::fixture;
using sonveltest::loadFile;

using SonvelEngineTest = sonveltest::SilentEngineTest;

TEST_F(SonvelEngineTest, EveryOperationWithoutTheInternalEngineLogsAndReturnsItsFailure)
{
    // Removes the internal engine but keeps the facade, the state in which each call has to answer
    // with its failure value. The outputs x, y and z start at 7 to show that they are not written.
    sonvel::Delete(sonvel::SonvelEngine::m_internal);
    sonvel::SonvelEngine::m_internal = nullptr;
    DataHandle data;
    EmitterHandle emitter;
    int userData = 5;
    float x = 7, y = 7, z = 7;
    testsupport::LogCapture log;
    // function is the name the log line must begin with; failed calls the operation and tells
    // whether it returned its failure value. The values differ: IsDone answers true, so a caller
    // waiting for the end of a sound does not wait forever, and SetUserData and Update return
    // nothing, so only their line counts.
    struct Row {
        const char* function;
        std::function<bool()> failed;
    } rows[] = {
        {"RegisterStreamType", [&] { return engine->RegisterStreamType(nullptr) == -1; }},
        {"RegisterDecoderType", [&] { return engine->RegisterDecoderType(nullptr) == -1; }},
        {"SetPriorityBank",
         [&] { return !engine->SetPriorityBank(0, 0, 1, sonvel::SONVEL_BANK_REFUSE); }},
        {"LoadDataSource",
         [&] { return engine->LoadDataSource(1, nullptr, 1, nullptr, 0).IsInvalid(); }},
        {"ConvertToRawSource", [&] { return engine->ConvertToRawSource(data).IsInvalid(); }},
        {"GetUserData", [&] { return engine->GetUserData(data) == -1; }},
        {"GetUid", [&] { return engine->GetUid(data) == -1; }},
        {"GetEmitterHandles", [&] { return engine->GetEmitterHandles(data, &emitter, 1) == 0; }},
        {"IsReady", [&] { return !engine->IsReady(data); }},
        {"GetDuration", [&] { return engine->GetDuration(data) == 0; }},
        {"CreateEmitter", [&] { return engine->CreateEmitter(data, 0, nullptr).IsInvalid(); }},
        {"GetData", [&] { return engine->GetData(emitter).IsInvalid(); }},
        {"GetGain", [&] { return engine->GetGain(emitter) == 0; }},
        {"GetPitch", [&] { return engine->GetPitch(emitter) == 0; }},
        {"GetGroup", [&] { return engine->GetGroup(emitter) == 0; }},
        {"GetPlayCursor", [&] { return engine->GetPlayCursor(emitter) == 0; }},
        {"IsPlaying", [&] { return !engine->IsPlaying(emitter); }},
        {"IsDone", [&] { return engine->IsDone(emitter); }},
        {"GetStatus", [&] { return engine->GetStatus(emitter) == 0; }},
        {"GetMasterGain", [&] { return engine->GetMasterGain() == 0; }},
        {"GetGroupGain", [&] { return engine->GetGroupGain(0) == 0; }},
        {"GetOutputMode", [&] { return engine->GetOutputMode() == -1; }},
        {"SetDSPEmitterParameter",
         [&] { return engine->SetDSPEmitterParameter(emitter, 0, const_cast<char*>("x")) == 0; }},
        {"Get3DEmitterPosition",
         [&] {
             engine->Get3DEmitterPosition(emitter, x, y, z);
             return x == 7 && y == 7 && z == 7;
         }},
        {"SetUserData",
         [&] {
             engine->SetUserData(emitter, userData);
             return true;
         }},
        {"Update",
         [&] {
             engine->Update(0.1f);
             return true;
         }},
    };
    for (const Row& row : rows) {
        log.clear();
        EXPECT_TRUE(row.failed()) << row.function;
        const std::vector<std::string> texts = log.texts();
        ASSERT_EQ(texts.size(), 1u) << row.function;
        const std::string prefix = std::string("Assertion failed (") + row.function + ":";
        EXPECT_EQ(texts[0].substr(0, prefix.size()), prefix) << texts[0];
        // 33 is the length of the fixed ending with its two line breaks. What stands between the
        // function's name and this ending is left unchecked, so it may vary.
        EXPECT_EQ(texts[0].substr(texts[0].size() - 33), "): SonvelInternal doesn't exist\n\n")
            << texts[0];
        EXPECT_EQ(log.records()[0].priority, 6);
    }
    log.clear();
    EXPECT_EQ(engine->GetAllEmitters(&emitter, 1), 0);
    engine->SuspendEngine();
    engine->ResumeEngine();
    // Without an internal engine the answer is suspended, even right after a resume.
    EXPECT_TRUE(engine->IsEngineSuspended());
    engine->RegisterForEmitterStateChangeNotification(emitter, nullptr, nullptr);
    EXPECT_EQ(log.count(), 0u) << "these log nothing";
}

TEST_F(SonvelEngineTest, AMissingObjectGivesEachOperationsMissingResultWithoutALine)
{
    DataHandle data = loadFile(engine, fixture("pcm_16_2_22050.wav"), 1);
    ASSERT_FALSE(data.IsInvalid());
    // The copy holds the id of an object that the release and the update remove, so each call
    // below meets a filled handle with nothing behind it. A released source goes even though
    // handles to it are still held.
    DataHandle copy = data;
    engine->ReleaseDatasource(data);
    engine->Update(0.01f);
    EmitterHandle emitter;
    testsupport::LogCapture log;
    EXPECT_FALSE(engine->IsValid(copy));
    EXPECT_FALSE(engine->IsReady(copy));
    EXPECT_EQ(engine->GetUserData(copy), -1);
    EXPECT_EQ(engine->GetUid(copy), -1);
    EXPECT_EQ(engine->GetDuration(copy), 0);
    EXPECT_TRUE(engine->ConvertToRawSource(copy).IsInvalid());
    EXPECT_EQ(engine->GetEmitterHandles(copy, &emitter, 1), 0);
    // A missing emitter is both done and not playing, so a wait on either ends.
    EXPECT_TRUE(engine->IsDone(emitter));
    EXPECT_FALSE(engine->IsPlaying(emitter));
    EXPECT_FALSE(engine->IsAlive(emitter));
    EXPECT_EQ(engine->GetUserData(emitter), -1);
    EXPECT_EQ(engine->GetStatus(emitter), 0);
    EXPECT_EQ(engine->GetGroup(emitter), 0);
    engine->Play(emitter, true, 0);
    engine->KillEmitter(emitter);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_TRUE(engine->CreateEmitter(copy, 0, nullptr).IsInvalid());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Could not get a data source, cannot create emitter"});
}

TEST_F(SonvelEngineTest, HandlesCompareByIdAndCopiesKeepTheSourceAlive)
{
    DataHandle first = loadFile(engine, fixture("pcm_16_1_22050.wav"), 1);
    ASSERT_EQ(first.GetId(), 1);
    EXPECT_TRUE(engine->IsValid(first)) << "found while still pending";
    // The other numbers given here are arbitrary, and the two handles still compare equal.
    DataHandle stale(first.GetId(), nullptr, nullptr, 99, 3);
    EXPECT_TRUE(stale == first) << "only the ids count";
    {
        // The copies alone keep the source through an update after first is cleared; when the
        // block ends the last of them goes, and the next update removes the source.
        std::vector<DataHandle> copies(20, first);
        first = DataHandle();
        engine->Update(0.01f);
        EXPECT_TRUE(engine->IsValid(copies.back()));
    }
    engine->Update(0.01f);
    DataHandle lookup(1, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(engine->IsValid(lookup)) << "the last copy dropped: gone at the next update";
}

TEST_F(SonvelEngineTest, TimeStampSlotsWrapAfterSixteenObjectsAndStaleStampsStillResolve)
{
    std::vector<DataHandle> handles;
    // There are 16 slots, so object 16 shares slot 0 with object 0. Removing object 0 raises the
    // slot's stamp from 0 to 1, and handle 16, still holding 0, is out of date although its own
    // object lives. The lookup then has to find the object without relying on the stamp, and
    // stores the new value in the handle.
    for (int i = 0; i < 17; ++i)
        handles.push_back(loadFile(engine, fixture("pcm_16_1_22050.wav"), 1));
    unsigned int value, slot;
    handles[16].GetTimeStamp(value, slot);
    EXPECT_EQ(slot, 0u);
    engine->ReleaseDatasource(handles[0]);
    engine->Update(0.01f);
    handles[16].GetTimeStamp(value, slot);
    EXPECT_EQ(value, 0u) << "not refreshed before use";
    EXPECT_TRUE(engine->IsValid(handles[16]));
    handles[16].GetTimeStamp(value, slot);
    EXPECT_EQ(value, 1u) << "refreshed by the lookup";
    EXPECT_FALSE(engine->IsValid(handles[0]));
}

// Ids run from 0 to 30, so 29 more stream types fit after the first 2 and 25 more decoder types
// after the first 6; the next one of either kind gets -1.
TEST_F(SonvelEngineTest, ThirtyOneTypesOfEachKindCanBeRegistered)
{
    // The facade registered 2 stream and 6 decoder types.
    for (int i = 2; i < 31; ++i)
        EXPECT_EQ(engine->RegisterStreamType(sonvel::StreamMemoryBufferFactory), i);
    for (int i = 6; i < 31; ++i)
        EXPECT_EQ(engine->RegisterDecoderType(sonvel::DecoderRawFactory), i);
    testsupport::LogCapture log;
    EXPECT_EQ(engine->RegisterStreamType(sonvel::StreamMemoryBufferFactory), -1);
    EXPECT_EQ(engine->RegisterDecoderType(sonvel::DecoderRawFactory), -1);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "Maximum stream type reached, cannot add new stream type",
                               "Maximum decoder type reached, cannot add new decoder type"}));
}

TEST_F(SonvelEngineTest, BadTypeIdsAndUndecodableFilesGiveInvalidHandles)
{
    testsupport::LogCapture log;
    const std::string wav = fixture("pcm_16_1_22050.wav");
    EXPECT_TRUE(loadFile(engine, wav, 5).IsInvalid()) << "type 5 has no factory";
    EXPECT_TRUE(loadFile(engine, wav, 6).IsInvalid());
    EXPECT_TRUE(loadFile(engine, wav, -1).IsInvalid());
    EXPECT_TRUE(engine->LoadDataSource(7, nullptr, 1, nullptr, 0).IsInvalid());
    EXPECT_TRUE(engine->LoadDataSource(-1, nullptr, 1, nullptr, 0).IsInvalid());
    log.clear();
    EXPECT_TRUE(loadFile(engine, fixture("not_vorbis.ogg"), 2).IsInvalid());
    EXPECT_TRUE(log.contains("Could not create DataSource"));
    EXPECT_TRUE(loadFile(engine, fixture("ext_4ch.wav"), 2).IsInvalid()) << "not Vorbis";
    sonvel::DataHandle all[4];
    EXPECT_EQ(engine->GetAllDataSources(all, 4), 0) << "nothing left behind";
}

TEST_F(SonvelEngineTest, SourcesLoadAndConvertInEveryForm)
{
    const std::string path = fixture("vorbis_1_22050.ogg");
    const std::vector<uint8_t> reference = sonveltest::readBytes(fixture("vorbis_1_22050.raw"));
    DataHandle streamed = loadFile(engine, path, 2, 40);
    ASSERT_TRUE(engine->IsReady(streamed));
    // The reference is 16-bit mono, so bytes / 2 is its number of samples and dividing by 22050
    // gives seconds.
    EXPECT_NEAR(engine->GetDuration(streamed), reference.size() / 2 / 22050.0, 0.001);
    DataHandle raw = engine->ConvertToRawSource(streamed);
    DataHandle ram = engine->ConvertToRamBufferSource(streamed);
    ASSERT_FALSE(raw.IsInvalid());
    ASSERT_FALSE(ram.IsInvalid());
    EXPECT_EQ(engine->GetDuration(raw), engine->GetDuration(streamed));
    std::vector<DataHandle> async;
    // Whatever the flags, an asynchronous source waits for the next Update. With 0, 1 and 2 its
    // duration is then known and equal to the direct load's.
    for (int flags : {0, 1, 2, 5})
        async.push_back(engine->LoadDataSourceAsync(
            sonvel::SONVEL_STREAM_CFILE, const_cast<char*>(path.c_str()), 2, nullptr, 0,
            static_cast<sonvel::SonvelSourceLoadingFlags>(flags)));
    for (DataHandle& h : async)
        EXPECT_FALSE(engine->IsReady(h)) << "loads at the next update";
    engine->Update(0.01f);
    for (DataHandle& h : async)
        EXPECT_TRUE(engine->IsReady(h));
    EXPECT_EQ(engine->GetDuration(async[0]), engine->GetDuration(streamed));
    EXPECT_EQ(engine->GetDuration(async[1]), engine->GetDuration(streamed));
    EXPECT_EQ(engine->GetDuration(async[2]), engine->GetDuration(streamed));
    EXPECT_EQ(engine->GetDuration(async[3]), 0) << "other flags: ready at once, never probed";

    // A failed load goes in two steps: the first update logs it and leaves the source not ready,
    // the second removes it although the handle is still held.
    sonvel::DataHandle failing = engine->LoadDataSourceAsync(
        sonvel::SONVEL_STREAM_CFILE, const_cast<char*>(fixture("not_vorbis.ogg").c_str()), 2,
        nullptr, 0, sonvel::SONVEL_LOAD_PROBE);
    testsupport::LogCapture log;
    engine->Update(0.01f);
    EXPECT_TRUE(log.contains("Unable to load data source"));
    EXPECT_FALSE(engine->IsReady(failing));
    engine->Update(0.01f);
    EXPECT_FALSE(engine->IsValid(failing)) << "a failed load dies at its next check";
}

TEST_F(SonvelEngineTest, GroupsOutsideTheRangeAreGroupZeroAndGainsAreClamped)
{
    DataHandle data = loadFile(engine, fixture("pcm_16_1_22050.wav"), 1, 99);
    DataHandle out[2];
    ASSERT_EQ(engine->GetAllDataSources(out, 2), 1);
    EXPECT_TRUE(out[0] == data);
    // A bare mask releases by group: bit 0 stands for group 0, where the source loaded with group
    // 99 has landed.
    engine->ReleaseDatasource(1u << 0);
    engine->Update(0.01f);
    EXPECT_FALSE(engine->IsValid(data)) << "released with group 0";
    engine->SetMasterGain(2, 0);
    EXPECT_EQ(engine->GetMasterGain(), 1.0f);
    // 0x5 has bits 0 and 2 set, so group 1 keeps its gain of 1. The -1 is raised to 0, and the
    // getter already reports 0 although the fade is to take 1 s and no update has run since: it
    // gives the target and not the momentary value.
    engine->SetGroupGain(0x5, -1, 1);
    EXPECT_EQ(engine->GetGroupGain(0), 0.0f);
    EXPECT_EQ(engine->GetGroupGain(1), 1.0f);
    EXPECT_EQ(engine->GetGroupGain(2), 0.0f);
    EXPECT_EQ(engine->GetGroupGain(32), 0.0f);
    // Comparisons with NaN are false, so a plain clamp can let it through; here it has to end as
    // 0.
    engine->SetMasterGain(NAN, NAN);
    EXPECT_EQ(engine->GetMasterGain(), 0.0f);
}

TEST_F(SonvelEngineTest, SuspendsNestAndAnUnmatchedResumeIsReported)
{
    testsupport::LogCapture log;
    // Two suspends need two resumes: after the first one the engine is still suspended, and the
    // Update below does no loading.
    engine->SuspendEngine();
    engine->SuspendEngine();
    engine->ResumeEngine();
    EXPECT_TRUE(engine->IsEngineSuspended());
    DataHandle async = engine->LoadDataSourceAsync(
        sonvel::SONVEL_STREAM_CFILE, const_cast<char*>(fixture("pcm_16_1_22050.wav").c_str()), 1,
        nullptr, 0, sonvel::SONVEL_LOAD_PROBE);
    engine->Update(0.01f);
    EXPECT_FALSE(engine->IsReady(async)) << "a suspended engine does not update";
    engine->ResumeEngine();
    EXPECT_FALSE(engine->IsEngineSuspended());
    // One resume too many logs its usual line and then the complaint. It must not upset the count,
    // as the next update still has to load the source.
    engine->ResumeEngine();
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Suspend\n", "Suspend\n", "Resume\n", "Resume\n",
                                        "Resume\n", "Trying to resume a non-suspended engine"}));
    engine->Update(0.01f);
    EXPECT_TRUE(engine->IsReady(async));
}

TEST_F(SonvelEngineTest, PrintDebugListsEveryLiveSource)
{
    DataHandle data = loadFile(engine, fixture("pcm_16_2_44100.wav"), 1, 3);
    engine->Update(0.01f);
    // Capturing starts after the load and the update, so the list below is all that PrintDebug
    // writes. It is compared whole, so a changed, added or reordered line in the printout has to
    // be changed here too.
    testsupport::LogCapture log;
    engine->PrintDebug();
    const std::string row = "#################################################\n";
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               row, "#    Data source Id : 1\n", "#    Stream : 1\n",
                               "#    Decoder : 1\n", "#    Sampling Rate : 44100\n",
                               "#    Channels : 2\n", "#    Bits per sample(per channel) : 16\n",
                               "#    Duration : 0.600 s\n", "#    GroupId : 3\n",
                               "#    Reference count : 1\n", "#    Active Emitter : 0\n", row}));
    for (const testsupport::LogRecord& record : log.records())
        EXPECT_EQ(record.priority, 6);
    sonvel::DebugInfo info;
    EXPECT_EQ(engine->GetDebugInfo(info), 1);
    EXPECT_EQ(info.dataSources, 1);
    EXPECT_EQ(info.emitters, 0);
    EXPECT_EQ(info.reserved, -1);
}

TEST_F(SonvelEngineTest, DestroyingTheEngineLeavesNoAllocation)
{
    // The engine made by SetUp is destroyed first, so that the count taken next is the level
    // without any engine.
    sonvel::SonvelEngine::DestroySonvelEngine();
    const long before = testsupport::sonvelLiveBlocks();
    engine = sonveltest::startEngine();
    {
        // These handles live in an inner block and still exist when the engine is destroyed. They
        // must notice it, as GetEngine shows, because their destructors run afterwards with no
        // engine to give the reference back to.
        DataHandle kept = loadFile(engine, fixture("mpc_2_44100.mpc"), 3);
        DataHandle converted = engine->ConvertToRawSource(kept);
        ASSERT_FALSE(converted.IsInvalid());
        DataHandle native = loadFile(engine, fixture("pcm_16_1_22050.wav"), 1);
        engine->Update(0.01f);
        sonvel::SonvelEngine::DestroySonvelEngine();
        EXPECT_EQ(sonvel::SonvelEngine::s_sonvelEngine, nullptr);
        EXPECT_EQ(sonvel::SonvelEngineInternal::s_sonvelEngineInternal, nullptr);
        EXPECT_EQ(testsupport::sonvelLiveBlocks(), before);
        EXPECT_FALSE(kept.GetEngine()) << "handles outlive the engine harmlessly";
    }
    // Gives the fixture a live engine again for its TearDown.
    engine = sonveltest::startEngine();
}

// --- loading from files ------------------------------------------------------------------------

TEST_F(SonvelEngineTest, TheExtensionChoosesTheDecoder)
{
    testsupport::TempDir dir;
    const std::vector<uint8_t> wav = sonveltest::readBytes(fixture("pcm_16_1_22050.wav"));
    const std::vector<uint8_t> ogg = sonveltest::readBytes(fixture("vorbis_1_22050.ogg"));
    // plain and ex tell whether each of the two loaders should succeed. Only the last extension
    // counts, in upper or lower case: g.ogg.wav holds WAV data and loads, while h.wav.ogg holds
    // the same data, goes to the Vorbis decoder and fails. The vhw extension is known to the first
    // loader alone.
    struct Case {
        std::string name;
        const std::vector<uint8_t>* bytes;
        bool plain;
        bool ex;
    } cases[] = {
        {"a.wav", &wav, true, true},     {"b.WAV", &wav, true, true},
        {"c.vhw", &wav, true, false},    {"d.Vhw", &wav, true, false},
        {"e.ogg", &ogg, true, true},     {"f.snd.OGG", &ogg, true, true},
        {"g.ogg.wav", &wav, true, true}, {"h.wav.ogg", &wav, false, false},
        {"nodot", &wav, false, false},   {"i.mp3", &wav, false, false},
        {"j.", &wav, false, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, *c.bytes);
        DataHandle plain =
            sonvel::SonvelUtils::LoadDataSourceFromFileAutoDetectDecoder(path.c_str(), 0);
        DataHandle ex = sonvel::SonvelUtils::LoadDataSourceFromFileAutoDetectDecoderEx(
            path.c_str(), 0, sonvel::SONVEL_LOAD_PROBE, nullptr);
        EXPECT_EQ(!plain.IsInvalid(), c.plain) << c.name;
        EXPECT_EQ(!ex.IsInvalid(), c.ex) << c.name;
    }
    EXPECT_TRUE(
        sonvel::SonvelUtils::LoadDataSourceFromFileAutoDetectDecoder(nullptr, 0).IsInvalid());
}

TEST_F(SonvelEngineTest, FlagsChooseHowAFileLoads)
{
    const std::string path = fixture("pcm_16_2_22050.wav");
    DataHandle out[8];
    // The low bits pick the stream and the decoder that result: 0 keeps stream type 1, 1 and 3
    // give stream type 0 with the decoder asked for, and 2 gives type 0 for both. Adding 0x10000
    // changes neither, but puts the loading off until the next Update.
    struct Case {
        int flags;
        int stream;
        int decoder;
        bool ready;
    } cases[] = {
        {0, 1, 1, true},        {1, 0, 1, true},        {2, 0, 0, true},        {3, 0, 1, true},
        {0x10000, 1, 1, false}, {0x10001, 0, 1, false}, {0x10002, 0, 0, false},
    };
    for (const Case& c : cases) {
        DataHandle h = sonvel::SonvelUtils::LoadDataSourceFromFileEx(
            path.c_str(), 1, static_cast<sonvel::SonvelSourceLoadingFlags>(c.flags), 0);
        ASSERT_FALSE(h.IsInvalid()) << c.flags;
        EXPECT_EQ(engine->IsReady(h), c.ready) << c.flags;
        engine->Update(0.01f);
        EXPECT_TRUE(engine->IsReady(h)) << c.flags;
        // Reads the stream and decoder types from the source object itself. The pointer must not
        // be used after the release and update below.
        auto* source = sonvel::SonvelEngine::m_internal->ResolveData(h);
        EXPECT_EQ(source->m_stream->GetType(), c.stream) << c.flags;
        EXPECT_EQ(source->m_decoder->GetType(), c.decoder) << c.flags;
        EXPECT_NEAR(engine->GetDuration(h), 0.6, 0.001) << c.flags;
        // Release and update empty the engine for the next case, so the count after the loop would
        // also show a file source left over by a conversion.
        engine->ReleaseDatasource(h);
        engine->Update(0.01f);
    }
    EXPECT_EQ(engine->GetAllDataSources(out, 8), 0) << "the file sources of the conversions died";
}

TEST_F(SonvelEngineTest, ReadingIntoMemoryRefusesEmptyMissingAndShrinkingFiles)
{
    testsupport::TempDir dir;
    const std::string empty = dir.write("empty.wav", std::string());
    EXPECT_TRUE(sonvel::SonvelUtils::LoadDataSourceFromFileToRAM(empty.c_str(), 1, 0).IsInvalid());
    EXPECT_TRUE(sonvel::SonvelUtils::LoadDataSourceFromFileToRAM(dir.file("none.wav").c_str(), 1, 0)
                    .IsInvalid());
    EXPECT_TRUE(sonvel::SonvelUtils::LoadDataSourceFromFileAsRAW(dir.file("none.wav").c_str(), 1, 0)
                    .IsInvalid());

    // The file loses its second half between being measured and being read.
    static int (*realRead)(void*, int, int, void*);
    static int reads;
    // Only a lambda without captures converts to the plain function pointer, so its state is
    // static. Both variables are set here at run time, so that a repeated run starts afresh.
    realRead = sonvel::FileSystemInterface::m_IOFunc.read;
    reads = 0;
    sonvel::FileSystemInterface::m_IOFunc.read = [](void* buffer, int size, int count,
                                                    void* handle) {
        // The first read gets half of what was asked and later ones nothing: of 52964 bytes, 26482
        // arrive, the numbers in the expected line.
        return reads++ == 0 ? realRead(buffer, size, count / 2, handle) : 0;
    };
    testsupport::LogCapture log;
    const std::string path = fixture("pcm_16_2_22050.wav");
    DataHandle shrunk = sonvel::SonvelUtils::LoadDataSourceFromFileToRAM(path.c_str(), 1, 0);
    // The hook is shared by the whole process, so it is put back before the checks; a later file
    // read would otherwise get nothing.
    sonvel::FileSystemInterface::m_IOFunc.read = realRead;
    EXPECT_TRUE(shrunk.IsInvalid());
    EXPECT_EQ(log.texts(), std::vector<std::string>{"SonvelUtils::LoadDataSourceFromFileToRAM: " +
                                                    path + ": read 26482 of 52964 bytes\n"});
    DataHandle out[2];
    EXPECT_EQ(engine->GetAllDataSources(out, 2), 0);
}

}  // namespace
