#!/bin/sh
# Generates the clips of the spoken amounts (female set under the plain names, male set with the prefix "M")
# into resources/voice/. Needs espeak-ng and sox. The output is committed; run this only to remake the clips.
#
# Format: RIFF/WAVE, PCM, mono, 8-bit unsigned, 22 050 Hz, leading and trailing silence trimmed.
set -eu

out=${1:-$(dirname "$0")/../resources/voice}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

speed=175
female=cmn+f3
male=cmn+m3

# name|text
clips='ONE|一
TWO|二
THREE|三
FOUR|四
FIVE|五
SIX|六
SEVEN|七
EIGHT|八
NINE|九
LING|零
SHI|十
BAI|百
QIAN|千
WAN|万
YUAN|元
JIAO|角
FEN|分
ZHEN|整
FU|负
QFK|请付款
SN|收您
ZN|找您
ZL|请收好找零
XX|谢谢
WXSK|微信收款
ZFBSK|支付宝收款
YHZZSK|银行转账收款'

make_clip() { # voice name text
    espeak-ng -v "$1" -s "$speed" -w "$tmp/raw.wav" "$3"
    # Trim silence at both ends (reverse trick), then convert to the shipped format.
    sox -R "$tmp/raw.wav" -r 22050 -c 1 -b 8 -e unsigned-integer "$out/$2.wav" \
        silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse norm -1
}

echo "$clips" | while IFS='|' read -r name text; do
    make_clip "$female" "$name" "$text"
    make_clip "$male" "M$name" "$text"
done
echo "clips written to $out"
