#!/usr/bin/python3
"""Writes a native interactive-music file (".mzq", id "SnvN") from a JSON description.

    /usr/bin/python3 devtools/mzq/write_mzq.py description.json out.mzq

The file: an "SnvN" header chunk (int32 header size 16, three reserved int32, int32 audio
offset), a chunk area of "Afmt" and list chunks (int32 count, then count records of equal
size), an 8-byte gap, then the segments' audio. All integers little-endian.

Description (every key optional unless marked):
{
  "format": {"tag": 1, "channels": 2, "rate": 22050, "blockAlign": 4, "bits": 16},
  "segments": [                          # one "Segm" record each, audio laid out in order
      {"raw": "a.raw"}                   # audio bytes as they are (PCM or IMA ADPCM blocks)
      {"wav": "b.wav"}                   # the data chunk of a WAVE file (PCM or IMA ADPCM)
      # optional: "samples" (else PCM bytes / block align, or the WAVE fact count),
      #           "dataOffset", "dataSize" (written as given, audio still laid out in order)
  ],
  "cues": [[segment, position], ...],    # "Cues" records in this order
  "playlists": [{
      "groupMode": 0, "loopCount": 1,
      "groups": [{"selectMode": 0, "noRepeat": 0, "loopCount": 1, "pickCount": -1}],
      "elements": [{"group": 0, "segment": 0, "startFlag": 1, "postExit": 0,
                    "playCount": 1, "weight": 1}]
      # groups and elements may carry "playlist" (owning index written instead of the real
      # one); elements may carry "position" (written instead of their order)
  }],
  "rules": [{"type": 0, "sync": 0, "startFlag": 1, "endFlag": 0, "fadeInDuration": 0.0,
             "fadeInEnd": 0.0, "fadeOutDuration": 0.0, "fadeOutDelay": 0.0}],
  "states": [{"name": "ambient", "playlist": 0,
              "transitions": [{"rule": -1, "restart": 0}, ...]}],  # by destination state
              # a transition may carry "source" and "destination" written instead of the real
              # ones; a name of 28 bytes or more is written cut to 28 bytes, unterminated
  "header": {"id": "SnvN", "size": 16, "reserved": [0, 0, 0], "audioOffset": 1234},
  "gap": 8,
  "chunks": [                            # chunk order and per-chunk changes, for odd files
      {"id": "Segm", "count": 0, "size": 4, "recordSize": 20, "body": "hex bytes"},
      {"id": "Junk", "body": "00ff"}     # any id; an unknown one needs "body"
  ]
}
List chunks with no records are left out unless named in "chunks". "recordSize" cuts or
zero-pads every record; "count" and "size" replace the written fields only; "body" replaces the
whole body.
"""

import json
import os
import struct
import sys

LIST_CHUNKS = ("Segm", "Cues", "Plst", "Grps", "Grpe", "Rule", "Stat", "Trsn")
DEFAULT_ORDER = ("Afmt",) + LIST_CHUNKS


def read_wave_data(path):
    """(format tag, channels, rate, block align, data bytes, fact count or None) of a WAVE file."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[0:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    pos = 12
    fmt = None
    data = b""
    fact = None
    while pos + 8 <= len(blob):
        cid = blob[pos:pos + 4]
        (size,) = struct.unpack_from("<I", blob, pos + 4)
        body = blob[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body, 0)
        elif cid == b"data":
            data += body
        elif cid == b"fact":
            (fact,) = struct.unpack_from("<I", body, 0)
        pos += 8 + size + (size & 1)
    if fmt is None:
        raise ValueError(f"{path}: no fmt chunk")
    tag = fmt[0]
    if tag == 0xFFFE:
        raise ValueError(f"{path}: WAVE_FORMAT_EXTENSIBLE is not a segment format")
    return tag, fmt[1], fmt[2], fmt[4], data, fact


def load_segment_audio(segment, base, block_align):
    """(audio bytes, sample count) of one segment description."""
    if "raw" in segment:
        with open(os.path.join(base, segment["raw"]), "rb") as f:
            audio = f.read()
        samples = segment.get("samples", len(audio) // block_align if block_align else 0)
    elif "wav" in segment:
        tag, _, _, wav_align, audio, fact = read_wave_data(os.path.join(base, segment["wav"]))
        if tag == 1:
            default = len(audio) // wav_align
        else:
            default = fact if fact is not None else 0
        samples = segment.get("samples", default)
    else:
        audio = b""
        samples = segment.get("samples", 0)
    return audio, samples


def i32(*values):
    return struct.pack("<" + "i" * len(values), *values)


def state_name(name):
    raw = name.encode("latin-1") if isinstance(name, str) else bytes(name)
    if len(raw) >= 28:
        return raw[:28]
    return raw + b"\0" * (28 - len(raw))


def build_records(desc, base):
    """The records of every list chunk and the audio area."""
    fmt = desc.get("format", {})
    block_align = fmt.get("blockAlign", 2 * fmt.get("channels", 2))
    records = {cid: [] for cid in LIST_CHUNKS}
    audio = bytearray()
    for segment in desc.get("segments", []):
        data, samples = load_segment_audio(segment, base, block_align)
        offset = segment.get("dataOffset", len(audio))
        size = segment.get("dataSize", len(data))
        audio += data
        records["Segm"].append(i32(offset, size, samples, 0, 0, 0))
    for segment, position in desc.get("cues", []):
        records["Cues"].append(i32(0, segment, position))
    for index, playlist in enumerate(desc.get("playlists", [])):
        records["Plst"].append(i32(playlist.get("groupMode", 0), playlist.get("loopCount", 1)))
        for group in playlist.get("groups", []):
            records["Grps"].append(i32(group.get("playlist", index), 0,
                                       group.get("selectMode", 0), group.get("noRepeat", 0),
                                       group.get("loopCount", 1), group.get("pickCount", -1)))
        for position, element in enumerate(playlist.get("elements", [])):
            records["Grpe"].append(i32(element.get("playlist", index),
                                       element.get("position", position),
                                       element.get("group", 0), element.get("segment", 0),
                                       element.get("startFlag", 1), element.get("postExit", 0),
                                       element.get("playCount", 1), element.get("weight", 1)))
    for rule in desc.get("rules", []):
        records["Rule"].append(i32(rule.get("type", 0), rule.get("sync", 0),
                                   rule.get("startFlag", 1), rule.get("endFlag", 0)) +
                               struct.pack("<ffff", rule.get("fadeInDuration", 0.0),
                                           rule.get("fadeInEnd", 0.0),
                                           rule.get("fadeOutDuration", 0.0),
                                           rule.get("fadeOutDelay", 0.0)) + i32(0))
    for index, state in enumerate(desc.get("states", [])):
        records["Stat"].append(i32(state.get("playlist", 0)) + state_name(state.get("name", "")))
        for destination, transition in enumerate(state.get("transitions", [])):
            records["Trsn"].append(i32(transition.get("source", index),
                                       transition.get("destination", destination),
                                       transition.get("rule", -1)) +
                                   bytes([transition.get("restart", 0) & 0xFF, 0, 0, 0]))
    return records, bytes(audio)


def build_chunk(cid, records, desc, change):
    """The bytes of one chunk (header included)."""
    if "body" in change:
        body = bytes.fromhex(change["body"])
    elif cid == "Afmt":
        fmt = desc.get("format", {})
        channels = fmt.get("channels", 2)
        body = struct.pack("<HHiHH", fmt.get("tag", 1), channels, fmt.get("rate", 22050),
                           fmt.get("blockAlign", 2 * channels), fmt.get("bits", 16))
    elif cid in LIST_CHUNKS:
        chunk_records = records[cid]
        if "recordSize" in change:
            size = change["recordSize"]
            chunk_records = [(r + b"\0" * size)[:size] for r in chunk_records]
        body = i32(change.get("count", len(chunk_records))) + b"".join(chunk_records)
    else:
        raise ValueError(f"chunk {cid!r} needs a body")
    size = change.get("size", len(body))
    return cid.encode("latin-1")[:4].ljust(4, b" ") + i32(size) + body


def write_file(desc, base, out_path):
    records, audio = build_records(desc, base)
    changes = desc.get("chunks")
    if changes is None:
        changes = [{"id": cid} for cid in DEFAULT_ORDER
                   if cid == "Afmt" or records[cid]]
    area = b"".join(build_chunk(c["id"], records, desc, c) for c in changes)

    header = desc.get("header", {})
    header_size = header.get("size", 16)
    gap = desc.get("gap", 8)
    audio_offset = header.get("audioOffset", 8 + header_size + len(area) + gap)
    reserved = header.get("reserved", [0, 0, 0])
    header_body = i32(*reserved, audio_offset)
    header_body = (header_body + b"\0" * header_size)[:max(header_size, 0)]
    blob = (header.get("id", "SnvN").encode("latin-1") + i32(header_size) + header_body + area +
            b"\0" * gap + audio)
    with open(out_path, "wb") as f:
        f.write(blob)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        desc = json.load(f)
    write_file(desc, os.path.dirname(os.path.abspath(argv[1])), argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
