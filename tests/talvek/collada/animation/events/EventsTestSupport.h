// What the events manager tests share: kit documents with an events track loaded from memory, a
// callback that records what it is told, and the answers of the manager in the form of the
// Python model (events_model.py).
#pragma once

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "talvek/collada/CEventsManager.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/SCollada.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/EventRecorder.h"
#include "testsupport/talvek/KitDocuments.h"

namespace eventstest {

namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using talvek::collada::CEventsManager;
using talvek::collada::SEventsTrack;
using talvek::collada::STriggeredEvent;

// A document of only an events track.
inline bdae::Document eventsDocument(bdae::EventsTrack track)
{
    bdae::Document d;
    d.events = std::move(track);
    return d;
}

// The document loaded (the bytes with the hooks) into a manager of its own while this lives.
class LoadedTrack {
public:
    explicit LoadedTrack(const bdae::Document& document, const bdae::Hooks& hooks = {})
        : m_bytes(bdae::write(document, hooks))
    {
        m_file = testsupport::loadBytes(m_files, "events.bdae", m_bytes);
    }
    ~LoadedTrack() { m_files.unloadAll(); }
    LoadedTrack(const LoadedTrack&) = delete;
    LoadedTrack& operator=(const LoadedTrack&) = delete;

    // Null when the file did not load or has no track.
    const SEventsTrack* track() const
    {
        return m_file ? m_file->getRoot()->EventsTrack.get() : nullptr;
    }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    talvek::collada::CResFileManager m_files{nullptr};
    std::vector<std::uint8_t> m_bytes;
    talvek::collada::CResFile* m_file = nullptr;
};

// Each event as "<name>@<offset>", the form of the model's answers.
using Recorder = testsupport::EventRecorder;

inline boost::intrusive_ptr<CEventsManager> recordingManager(const SEventsTrack& track,
                                                             Recorder& recorder, int lastIndex = -1)
{
    return testsupport::adopt(new CEventsManager(track, &Recorder::record, &recorder, lastIndex));
}

// Runs one question of the model's form on the manager (replaced by "new") and answers it as the
// model does.
inline std::string answer(const SEventsTrack& track, boost::intrusive_ptr<CEventsManager>& manager,
                          Recorder& recorder, const std::string& question)
{
    std::istringstream words(question);
    std::string op;
    words >> op;
    if (op == "new") {
        int last = -1;
        words >> last;
        manager = recordingManager(track, recorder, last);
        return "-";
    }
    if (op == "quiet") {
        manager->setCallback(nullptr, nullptr);
        return "-";
    }
    if (op == "find") {
        int time = 0;
        words >> time;
        return std::to_string(manager->findEntry(time));
    }
    if (op == "time") {
        std::string name;
        words >> name;
        return std::to_string(manager->getEventTimeFromEventName(name.c_str()));
    }
    std::vector<long long> numbers;
    for (long long n; words >> n;)
        numbers.push_back(n);
    const auto at = [&](std::size_t i) { return static_cast<int>(numbers.at(i)); };
    if (op == "update" && numbers.size() == 4)
        manager->onUpdate(at(0), at(1), at(2), at(3));
    else if (op == "update" && numbers.size() == 2)
        manager->onUpdate(at(0), at(1));
    else if (op == "dispatch" && numbers.size() == 3)
        manager->dispatchEvents(at(0), at(1), at(2));
    else
        ADD_FAILURE() << "unknown question " << question;
    std::string out;
    for (const std::string& event : recorder.take())
        out += event + " ";
    return out + "last=" + std::to_string(manager->getLastIndex());
}

}  // namespace eventstest
