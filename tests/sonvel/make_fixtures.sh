#!/usr/bin/env bash
# Makes the audio engine's test sounds with the real encoders, and their references:
#   pcm_<bits>_<channels>_<rate>.wav   sox PCM, with .s16 = `sox f.wav -t s16 -`
#   ima_<channels>_<rate>.wav          sox IMA ADPCM; ima_2_2048.wav crafted with block align 2048;
#                                      each with .ref (independent IMA decode, fact frames long)
#                                      and .fact (the fact chunk's frame count)
#   ext_24bit.wav, ext_4ch.wav         WAVE_FORMAT_EXTENSIBLE files from sox
#   vorbis_<channels>_<rate>.ogg       oggenc, with .raw = `oggdec -R`
#   vorbis_big_comment.ogg             vorbis_1_22050.ogg with a 700 KB comment
#   not_vorbis.ogg                     a valid Ogg page carrying an Opus header
#   mpc_<channels>_<rate>.mpc          mpcenc (SV8), with .wav = mpcdec's decode
#   mpc_2_44100_short.mpc              the same stream, its header claiming 500 frames fewer
#   stored.zip, deflated.zip           Info-ZIP `zip -0` and `zip -9`
#   descriptor.zip                     Python's zipfile written to an unseekable stream
#   two_states.mzq                     interactive music (write_mzq.py): state "ambient" sounds
#                                      on the left only, "action" on the right only, 2 s each
# Usage: make_fixtures.sh <output-dir>. Does nothing when the folder is already up to date.
set -euo pipefail

out="$1"
here="$(cd "$(dirname "$0")" && pwd)"
stamp="$(md5sum "$0" | cut -d' ' -f1)"
if [[ -f "$out/.stamp" && "$(cat "$out/.stamp")" == "$stamp" ]]; then
    exit 0
fi
rm -rf "$out"
mkdir -p "$out"
cd "$out"

python=/usr/bin/python3

# A sweep with a second tone and some noise, so that every sample differs.
signal() { # rate channels bits seconds file
    sox -R -n -r "$1" -c "$2" -b "$3" -e signed-integer "$5" \
        synth "$4" sine 200-4000 sine 330 whitenoise vol 0.6
}

for rate in 22050 44100; do
    for channels in 1 2; do
        for bits in 8 16; do
            name="pcm_${bits}_${channels}_${rate}"
            if [[ $bits == 8 ]]; then
                sox -R -n -r "$rate" -c "$channels" -b 8 -e unsigned-integer "$name.wav" \
                    synth 0.6 sine 200-4000 sine 330 whitenoise vol 0.6
            else
                signal "$rate" "$channels" 16 0.6 "$name.wav"
            fi
            sox -R "$name.wav" -t s16 "$name.s16"
        done
    done
done

signal 22050 1 16 0.8 ima_src_1.wav
sox -R ima_src_1.wav -e ima-adpcm ima_1_22050.wav
signal 44100 2 16 1.3 ima_src_2.wav
sox -R ima_src_2.wav -e ima-adpcm ima_2_44100.wav
rm ima_src_1.wav ima_src_2.wav

sox -R -n -r 48000 -c 1 -b 24 ext_24bit.wav synth 0.1 sine 440
sox -R -n -r 44100 -c 4 -b 16 ext_4ch.wav synth 0.1 sine 440

signal 22050 1 16 1.1 vorbis_src_1.wav
oggenc -Q -q 3 -o vorbis_1_22050.ogg vorbis_src_1.wav
signal 44100 2 16 2.3 vorbis_src_2.wav
oggenc -Q -q 5 -o vorbis_2_44100.ogg vorbis_src_2.wav
rm vorbis_src_1.wav vorbis_src_2.wav
for f in vorbis_1_22050 vorbis_2_44100; do
    oggdec -Q -R -o "$f.raw" "$f.ogg"
done
"$python" -c "print('PICTURE=' + 'x' * 700000)" > big_comment.txt
vorbiscomment -w -c big_comment.txt vorbis_1_22050.ogg vorbis_big_comment.ogg
rm big_comment.txt

signal 44100 2 16 1.7 mpc_src_2.wav
mpcenc --silent mpc_src_2.wav mpc_2_44100.mpc
signal 44100 1 16 0.9 mpc_src_1.wav
mpcenc --silent mpc_src_1.wav mpc_1_44100.mpc
rm mpc_src_1.wav mpc_src_2.wav
for f in mpc_2_44100 mpc_1_44100; do
    mpcdec "$f.mpc" "$f.wav" 2>/dev/null
done

mkdir -p zipsrc/sounds/Music
cp pcm_16_1_22050.wav zipsrc/sounds/Music/Theme.WAV
cp pcm_8_1_22050.wav zipsrc/click.wav
(cd zipsrc && zip -q -0 -r ../stored.zip sounds click.wav && zip -q -9 -r ../deflated.zip sounds click.wav)

"$python" - <<'PY'
import io, struct, zipfile, zlib

# --- zip members with data descriptors (general flag bit 3) ---
class Unseekable(io.RawIOBase):
    def __init__(self, f):
        self.f = f
    def writable(self):
        return True
    def write(self, b):
        return self.f.write(b)

with open("descriptor.zip", "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w") as z:
        z.writestr(zipfile.ZipInfo("first.bin"), bytes(range(256)) * 3,
                   compress_type=zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("packed.txt"), b"squeeze me " * 200,
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("dir/Last.WAV"), open("pcm_16_2_22050.wav", "rb").read(),
                   compress_type=zipfile.ZIP_STORED)

# --- IMA ADPCM: an independent decoder, and a crafted file with block align 2048 ---
STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50,
         55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279,
         307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282,
         1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
         5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818,
         18500, 20350, 22385, 24623, 27086, 29794, 32767]
INDEX = [-1, -1, -1, -1, 2, 4, 6, 8]

def nibble(state, code):
    pred, idx = state
    step = STEPS[idx]
    diff = step >> 3
    if code & 1: diff += step >> 2
    if code & 2: diff += step >> 1
    if code & 4: diff += step
    pred = pred - diff if code & 8 else pred + diff
    pred = max(-32768, min(32767, pred))
    idx = max(0, min(88, idx + INDEX[code & 7]))
    return (pred, idx)

def chunks(data):
    at, found = 12, {}
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        found.setdefault(cid, data[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
    return found

def decode_ima(path):
    c = chunks(open(path, "rb").read())
    tag, channels, rate, _, align, _ = struct.unpack("<HHIIHH", c[b"fmt "][:16])
    frames = struct.unpack("<I", c[b"fact"][:4])[0]
    data, out = c[b"data"], []
    for start in range(0, len(data), align):
        block = data[start:start + align]
        if len(block) < 4 * channels:
            break
        per = []
        for ch in range(channels):
            pred = struct.unpack("<h", block[4 * ch:4 * ch + 2])[0]
            per.append([(pred, min(block[4 * ch + 2], 88))])
        groups = (len(block) - 4 * channels) // (4 * channels)
        for g in range(groups):
            for ch in range(channels):
                at = 4 * channels + g * 4 * channels + 4 * ch
                for byte in block[at:at + 4]:
                    for code in (byte & 15, byte >> 4):
                        per[ch].append(nibble(per[ch][-1], code))
        for i in range(len(per[0])):
            out.append(tuple(per[ch][i][0] for ch in range(channels)))
    out = out[:frames]
    with open(path[:-4] + ".ref", "wb") as f:
        f.write(b"".join(struct.pack("<%dh" % channels, *frame) for frame in out))
    with open(path[:-4] + ".fact", "w") as f:
        f.write("%d\n" % frames)

def riff(chunk_list):
    body = b"WAVE"
    for cid, payload in chunk_list:
        body += cid + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body

# Stereo, block align 2048 (2041 frames a block), 3 full blocks and a short one; random codes
# are valid IMA ADPCM.
import random
rng = random.Random(7)
channels, align = 2, 2048
per_block = (align - 4 * channels) * 2 // channels + 1
blocks = b""
for b in range(4):
    size = align if b < 3 else 4 * channels + 4 * channels * 10
    block = b""
    for ch in range(channels):
        block += struct.pack("<hBB", rng.randint(-20000, 20000), rng.randint(0, 88), 0)
    block += bytes(rng.randrange(256) for _ in range(size - 4 * channels))
    blocks += block
frames = 3 * per_block + 1 + 8 * 10
fmt = struct.pack("<HHIIHHHH", 0x11, channels, 44100, 44100 * align // per_block, align, 4, 2,
                  per_block)
with open("ima_2_2048.wav", "wb") as f:
    f.write(riff([(b"fmt ", fmt), (b"fact", struct.pack("<I", frames)), (b"data", blocks)]))

for name in ("ima_1_22050.wav", "ima_2_44100.wav", "ima_2_2048.wav"):
    decode_ima(name)

# --- an Ogg stream that is not Vorbis: one valid page with an Opus identification header ---
def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc

payload = b"OpusHead" + struct.pack("<BBHIhB", 1, 2, 312, 48000, 0, 0)
page = b"OggS" + struct.pack("<BBqIIIB", 0, 2, 0, 1234, 0, 0, 1) + bytes([len(payload)]) + payload
page = page[:22] + struct.pack("<I", ogg_crc(page)) + page[26:]
open("not_vorbis.ogg", "wb").write(page)

# --- a Musepack SV8 stream whose header claims 500 frames fewer than its audio holds ---
def varint(data, at):
    value = 0
    while True:
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at

mpc = bytearray(open("mpc_2_44100.mpc", "rb").read())
assert mpc[:4] == b"MPCK" and mpc[4:6] == b"SH"
size, body = varint(mpc, 6)
count, after = varint(mpc, body + 5)  # after the CRC and the stream version
width = after - (body + 5)
count -= 500
encoded = bytes(((count >> (7 * (width - 1 - i))) & 0x7F) | (0x80 if i < width - 1 else 0)
                for i in range(width))
mpc[body + 5:after] = encoded
mpc[body:body + 4] = struct.pack(">I", zlib.crc32(bytes(mpc[body + 4:4 + size])))
open("mpc_2_44100_short.mpc", "wb").write(mpc)
PY

sox -R -D -n -r 44100 -c 2 -b 16 ambient.wav synth 2 sine 440 sine 440 remix 1 0
sox -R -D -n -r 44100 -c 2 -b 16 action.wav synth 2 sine 660 sine 660 remix 0 2
cat > two_states.json <<'JSON'
{
  "format": {"tag": 1, "channels": 2, "rate": 44100, "blockAlign": 4, "bits": 16},
  "segments": [{"wav": "ambient.wav"}, {"wav": "action.wav"}],
  "playlists": [{"groups": [{}], "elements": [{"segment": 0}]},
                {"groups": [{}], "elements": [{"segment": 1}]}],
  "rules": [{}],
  "states": [{"name": "ambient", "playlist": 0, "transitions": [{"rule": -1}, {"rule": 0}]},
             {"name": "action", "playlist": 1, "transitions": [{"rule": 0}, {"rule": -1}]}]
}
JSON
"$python" "$here/../../devtools/mzq/write_mzq.py" two_states.json two_states.mzq
rm ambient.wav action.wav two_states.json

rm -rf zipsrc
echo "$stamp" > .stamp
