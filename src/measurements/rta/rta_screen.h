#pragma once
// "&RTA": the real-time analyser's screen on the measurement screen frame.
void RtaWindow();
