#!/usr/bin/env bash
# Stores the hashes of the shipped model's generated voice in
# tests/data/generated-voice/analytic-model.txt, which the voice processor's
# tests compare with. Run it after resources/models/analytic.model was
# regenerated on purpose (tools/make_model), and commit the file with it.
# Usage: scripts/update-generated-voice-hash.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build}"
cmake --build "$build" --target voice_processor_tests
MORVANTA_UPDATE_GENERATED_VOICE_HASH=1 "$build/bin/voice_processor_tests" \
  --gtest_filter='GeneratedVoiceInProcessorTest.TheMiddleVoiceIsBitIdenticalInEveryCallAndProcess'
