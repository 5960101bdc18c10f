/*
 * Holds the storage for the shared loudspeaker record, zeroed at start.
 */
#include "impedance/speaker_record.h"

SpeakerRecord Speaker{};
