// The SDL window, its events and its sound.
#include "platform/display.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "machine/clock.h"
#include "machine/pc.h"
#include "machine/tone_output.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace platform {

namespace {

constexpr uint64_t kFrameIntervalUs = 16000;  // ~60 frames a second at most
constexpr uint64_t kEventIntervalUs = 4000;
constexpr int kAudioRate = 44100;
constexpr int kMinToneSamples = kAudioRate * 40 / 1000;
constexpr int16_t kToneAmplitude = 2500;
constexpr size_t kMaxQueuedTones = 16;

struct Window {
  bool open = false;
  bool headless = false;
  int scale = 2;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint64_t shownFrameSerial = ~0ull;
  uint64_t shownPointerSerial = ~0ull;
  uint64_t lastPresentWallUs = 0;
  uint64_t lastEventsWallUs = 0;
  bool exposed = true;
  uint64_t frames = 0;
  uint8_t buttons = 0;
  bool suppressText = false;  // the key that started this text was already mapped
  bool hostCursorHidden = false;
  PictureRect picture;  // in renderer pixels, as last drawn
  bool fullScreen = false;
  bool coversDisplay = false;  // full screen made by the program itself, from `windowed`
  SDL_Rect windowed{};
  // Sound: tone changes wait in a queue so that each tone plays its minimum length.
  SDL_AudioDeviceID audio = 0;
  std::deque<double> toneChanges;
  double toneHz = 0.0;
  int toneSamples = 0;
  double phase = 0.0;
};

Window& W() {
  static Window window;
  return window;
}

void AudioCallback(void*, Uint8* stream, int length) {
  Window& w = W();
  auto* samples = reinterpret_cast<int16_t*>(stream);
  int count = length / 2;
  for (int i = 0; i < count; ++i) {
    if (!w.toneChanges.empty() && (w.toneHz == 0.0 || w.toneSamples >= kMinToneSamples)) {
      w.toneHz = w.toneChanges.front();
      w.toneChanges.pop_front();
      w.toneSamples = 0;
    }
    if (w.toneHz > 0.0) {
      w.phase += w.toneHz / kAudioRate;
      w.phase -= static_cast<int>(w.phase);
      samples[i] = w.phase < 0.5 ? kToneAmplitude : -kToneAmplitude;
    } else {
      samples[i] = 0;
    }
    ++w.toneSamples;
  }
}

extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA prints every step of its failed search for one on stderr, eight
// lines on each start; the one line below says all the operator needs. The library is the one
// SDL loads itself, so the handler set here is the one it uses; it stays loaded.
void SilenceAlsaErrors() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(IgnoreAlsaError);
}

void SayNoSound() {
  std::fprintf(stderr, "varo: no sound device; the speaker's beeps are silent\n");
}

void OpenAudio() {
  Window& w = W();
  SilenceAlsaErrors();
  // No sound card: silence is fine.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SayNoSound();
  SDL_AudioSpec want{}, have{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = AudioCallback;
  w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!w.audio) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return SayNoSound();
  }
  SDL_PauseAudioDevice(w.audio, 0);
  machine::SetToneListener([](double frequencyHz) {
    Window& w = W();
    if (!w.audio) return;
    SDL_LockAudioDevice(w.audio);
    // Each queued tone plays for its minimum; a program beeping without pause must not
    // build up seconds of backlog.
    if (w.toneChanges.size() >= kMaxQueuedTones) w.toneChanges.pop_front();
    w.toneChanges.push_back(frequencyHz);
    SDL_UnlockAudioDevice(w.audio);
  });
}

unsigned Modifiers(uint16_t sdlMod) {
  unsigned mods = 0;
  if (sdlMod & KMOD_SHIFT) mods |= kModShift;
  if (sdlMod & KMOD_CTRL) mods |= kModCtrl;
  // Right Alt is AltGr on most European layouts and types characters.
  if (sdlMod & KMOD_LALT) mods |= kModAlt;
  if (sdlMod & KMOD_NUM) mods |= kModNumLock;
  return mods;
}

uint8_t ButtonBit(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

// The picture for the renderer's present size.
PictureRect CurrentPicture() {
  Window& w = W();
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(w.renderer, &width, &height) != 0) return w.picture;
  return FitPicture(width, height);
}

void PostMove(int windowX, int windowY) {
  Window& w = W();
  // Events count in window points, the picture in renderer pixels; they differ on a high-density
  // screen.
  int pointsWide = 0, pointsHigh = 0, pixelsWide = 0, pixelsHigh = 0;
  SDL_GetWindowSize(w.window, &pointsWide, &pointsHigh);
  SDL_GetRendererOutputSize(w.renderer, &pixelsWide, &pixelsHigh);
  if (pointsWide > 0 && pointsHigh > 0) {
    windowX = static_cast<int>(static_cast<int64_t>(windowX) * pixelsWide / pointsWide);
    windowY = static_cast<int>(static_cast<int64_t>(windowY) * pixelsHigh / pointsHigh);
  }
  InputEvent move;
  move.kind = InputEvent::Kind::MouseMove;
  WindowToScreen(CurrentPicture(), windowX, windowY, move.x, move.y);
  PostInputEvent(move);
}

bool IsAltEnter(const SDL_Keysym& key) {
  return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
}

void HandleEvent(const SDL_Event& event) {
  Window& w = W();
  switch (event.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) RequestQuit();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        w.exposed = true;
      break;
    case SDL_KEYDOWN: {
      // The window's own key: the program never sees it.
      if (IsAltEnter(event.key.keysym)) {
        if (!event.key.repeat) ToggleFullScreen();
        w.suppressText = true;
        break;
      }
      uint16_t word = KeyWordForKey(event.key.keysym.sym, Modifiers(event.key.keysym.mod));
      w.suppressText = word != 0;
      if (word) {
        InputEvent key;
        key.keyWord = word;
        PostInputEvent(key);
      }
      break;
    }
    case SDL_TEXTINPUT: {
      if (w.suppressText) break;
      for (char c : Utf8ToCp437(event.text.text)) {
        InputEvent key;
        key.keyWord = KeyWordForChar(static_cast<uint8_t>(c));
        PostInputEvent(key);
      }
      break;
    }
    case SDL_MOUSEMOTION:
      PostMove(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      PostMove(event.button.x, event.button.y);
      uint8_t bit = ButtonBit(event.button.button);
      if (event.type == SDL_MOUSEBUTTONDOWN)
        w.buttons |= bit;
      else
        w.buttons &= ~bit;
      InputEvent buttons;
      buttons.kind = InputEvent::Kind::MouseButtons;
      buttons.buttons = w.buttons;
      PostInputEvent(buttons);
      break;
    }
    default:
      break;
  }
}

// Puts the picture with the pointer into the renderer's back buffer.
void Draw() {
  Window& w = W();
  std::vector<uint32_t> rgb = RenderScreenRgb(true);
  SDL_UpdateTexture(w.texture, nullptr, rgb.data(), gfx::kScreenWidth * 4);
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  w.picture = CurrentPicture();
  // Whole multiples stay sharp pixel for pixel; only a picture squeezed below its own size is
  // smoothed, where dropped rows would break up the text.
  const bool whole = w.picture.width % gfx::kScreenWidth == 0;
  SDL_SetTextureScaleMode(w.texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  const SDL_Rect target = {w.picture.x, w.picture.y, w.picture.width, w.picture.height};
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &target);
}

// The largest scale up to the asked one whose window fits the screen's usable area.
int FittingScale(int scale) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return scale;
  while (scale > 1 &&
         (gfx::kScreenWidth * scale > usable.w || gfx::kScreenHeight * scale > usable.h))
    --scale;
  return scale;
}

void Pump() {
  PumpDisplayEvents();
  PresentFrame();
}

// A waiting loop with the window open sleeps until something can change what it sees: an
// event from the window, the next BIOS tick (the program's timers count in ticks), or the
// moment a frame drawn but held back by the frame rate may be shown.
void IdleWait() {
  Window& w = W();
  machine::Clock& clock = machine::TheClock();
  uint64_t now = clock.NowUs();
  constexpr unsigned __int128 kTickScale = uint64_t{65536} * 1000000;
  uint64_t tick = uint64_t(static_cast<unsigned __int128>(now) * machine::kPitInputHz / kTickScale);
  uint64_t nextTickUs =
      uint64_t(((tick + 1) * kTickScale + machine::kPitInputHz - 1) / machine::kPitInputHz);
  uint64_t waitUs = nextTickUs > now ? nextTickUs - now : 0;
  bool framePending = w.exposed || gfx::FrameSerial() != w.shownFrameSerial ||
                      PointerSerial() != w.shownPointerSerial;
  if (framePending) {
    uint64_t sincePresent = clock.WallUs() - w.lastPresentWallUs;
    waitUs = std::min(
        waitUs, sincePresent < kFrameIntervalUs ? kFrameIntervalUs - sincePresent : uint64_t{0});
  }
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, int((waitUs + 999) / 1000))) {
    HandleEvent(event);
    while (SDL_PollEvent(&event)) HandleEvent(event);
    w.lastEventsWallUs = clock.WallUs();
  }
}

// Full screen is a request to the window manager; SDL takes the window for the display's size at
// once, whether one acts on it or not. A window manager frames the window (SDL reads the frame
// from it) and restores it afterwards itself. Without one nobody acts, and the picture would be
// drawn for a window that is not there: an unframed window is first made that size by the program,
// which every X server does, and given its own size and place again on the way back.
bool Framed(SDL_Window* window) {
  int top = 0, left = 0, bottom = 0, right = 0;
  return SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
         (top | left | bottom | right) != 0;
}

void RestoreWindowed() {
  Window& w = W();
  SDL_SetWindowSize(w.window, w.windowed.w, w.windowed.h);
  SDL_SetWindowPosition(w.window, w.windowed.x, w.windowed.y);
}

bool EnterFullScreen() {
  Window& w = W();
  SDL_Rect bounds;
  const int display = SDL_GetWindowDisplayIndex(w.window);
  w.coversDisplay =
      !Framed(w.window) && display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0;
  if (w.coversDisplay) {
    SDL_GetWindowPosition(w.window, &w.windowed.x, &w.windowed.y);
    SDL_GetWindowSize(w.window, &w.windowed.w, &w.windowed.h);
    SDL_SetWindowPosition(w.window, bounds.x, bounds.y);
    SDL_SetWindowSize(w.window, bounds.w, bounds.h);
  }
  if (SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) return true;
  if (w.coversDisplay) RestoreWindowed();
  return false;
}

bool LeaveFullScreen() {
  Window& w = W();
  if (SDL_SetWindowFullscreen(w.window, 0) != 0) return false;
  if (w.coversDisplay) RestoreWindowed();
  return true;
}

}  // namespace

bool OpenDisplay(const DisplayOptions& options, std::string* error) {
  Window& w = W();
  if (w.open) CloseDisplay();
  w = Window();
  w.scale = std::clamp(options.scale, 1, 8);
  w.headless = options.headless;
  if (options.headless) {
    w.open = true;
    return true;
  }
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    CloseDisplay();
    return false;
  };
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("no display");
  w.open = true;
  w.scale = FittingScale(w.scale);
  w.window = SDL_CreateWindow("VARO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              gfx::kScreenWidth * w.scale, gfx::kScreenHeight * w.scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w.window) return fail("no window");
  w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (!w.renderer) return fail("no renderer");
  // Below the picture's own size text stops being readable.
  SDL_SetWindowMinimumSize(w.window, gfx::kScreenWidth / 2, gfx::kScreenHeight / 2);
  w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                gfx::kScreenWidth, gfx::kScreenHeight);
  if (!w.texture) return fail("no texture");
  SDL_StartTextInput();
  if (options.sound) OpenAudio();
  machine::TheClock().SetPumpHook(Pump);
  machine::TheClock().SetIdleWaitHook(IdleWait);
  SetInputPump(Pump);
  PresentFrame(true);
  return true;
}

void CloseDisplay() {
  Window& w = W();
  if (!w.headless) {
    machine::TheClock().SetPumpHook(nullptr);
    machine::TheClock().SetIdleWaitHook(nullptr);
    SetInputPump(nullptr);
  }
  if (w.audio) {
    machine::SetToneListener(nullptr);
    SDL_CloseAudioDevice(w.audio);
  }
  if (w.texture) SDL_DestroyTexture(w.texture);
  if (w.renderer) SDL_DestroyRenderer(w.renderer);
  if (w.window) SDL_DestroyWindow(w.window);
  // Video stays initialised until the process ends: shutting it down unloads the X libraries
  // with allocations of their own still live, and a new window would only load them again.
  if (w.audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  w = Window();
}

bool DisplayIsWindow() {
  return W().open && !W().headless;
}

void PumpDisplayEvents() {
  if (!DisplayIsWindow()) return;
  // An idle loop polls a thousand times a second; the window's queue needs far fewer looks.
  Window& w = W();
  uint64_t now = machine::TheClock().WallUs();
  if (now - w.lastEventsWallUs < kEventIntervalUs && now >= w.lastEventsWallUs) return;
  w.lastEventsWallUs = now;
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
}

void PresentFrame(bool force) {
  Window& w = W();
  if (!DisplayIsWindow()) return;
  // The host's own cursor would sit on top of ours once the program uses the mouse.
  bool pointerInUse = CurrentPointer().visible;
  if (pointerInUse && !w.hostCursorHidden) {
    SDL_ShowCursor(SDL_DISABLE);
    w.hostCursorHidden = true;
  }
  uint64_t frameSerial = gfx::FrameSerial();
  uint64_t pointerSerial = PointerSerial();
  bool changed = frameSerial != w.shownFrameSerial || pointerSerial != w.shownPointerSerial;
  if (!force && !w.exposed && !changed) return;
  uint64_t now = machine::TheClock().WallUs();
  if (!force && w.frames > 0 && now - w.lastPresentWallUs < kFrameIntervalUs) return;
  Draw();
  SDL_RenderPresent(w.renderer);
  w.shownFrameSerial = frameSerial;
  w.shownPointerSerial = pointerSerial;
  w.lastPresentWallUs = now;
  w.exposed = false;
  ++w.frames;
}

PictureRect FitPicture(int width, int height) {
  PictureRect r;
  const int scale = std::min(width / gfx::kScreenWidth, height / gfx::kScreenHeight);
  if (scale >= 1) {
    r.width = gfx::kScreenWidth * scale;
    r.height = gfx::kScreenHeight * scale;
  } else if (static_cast<int64_t>(width) * gfx::kScreenHeight <=
             static_cast<int64_t>(height) * gfx::kScreenWidth) {
    r.width = std::max(width, 0);
    r.height = r.width * gfx::kScreenHeight / gfx::kScreenWidth;
  } else {
    r.height = std::max(height, 0);
    r.width = r.height * gfx::kScreenWidth / gfx::kScreenHeight;
  }
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

void WindowToScreen(const PictureRect& picture, int windowX, int windowY, int& x, int& y) {
  if (picture.width <= 0 || picture.height <= 0) {
    x = y = 0;
    return;
  }
  const int64_t dx = static_cast<int64_t>(windowX - picture.x) * gfx::kScreenWidth;
  const int64_t dy = static_cast<int64_t>(windowY - picture.y) * gfx::kScreenHeight;
  x = static_cast<int>(std::clamp<int64_t>(dx / picture.width, 0, gfx::kMaxX));
  y = static_cast<int>(std::clamp<int64_t>(dy / picture.height, 0, gfx::kMaxY));
}

bool ToggleFullScreen() {
  Window& w = W();
  if (!DisplayIsWindow()) return false;
  if (!(w.fullScreen ? LeaveFullScreen() : EnterFullScreen())) return false;
  w.fullScreen = !w.fullScreen;
  w.exposed = true;
  return true;
}

bool IsFullScreen() {
  return DisplayIsWindow() && W().fullScreen;
}

void WaitForWindowClose() {
  while (DisplayIsWindow() && !QuitRequested()) {
    PollInput();
    machine::TheClock().IdlePass();
  }
}

uint64_t PresentedFrames() {
  return W().frames;
}

bool ReadWindowPixels(std::vector<uint32_t>& rgb, int& width, int& height) {
  Window& w = W();
  if (!DisplayIsWindow()) return false;
  PresentFrame(true);
  if (SDL_GetRendererOutputSize(w.renderer, &width, &height) != 0) return false;
  rgb.assign(static_cast<size_t>(width) * height, 0);
  if (SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, rgb.data(), width * 4) !=
      0)
    return false;
  for (uint32_t& pixel : rgb) pixel &= 0xFFFFFF;
  return true;
}

}  // namespace platform
