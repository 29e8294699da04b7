-- Plays Marovane in a headless Ardour session and reads what the track's meter shows.
-- Run twice by run-session.sh (ardour7-lua session.lua), as a user would work: once to
-- make and save the session, once to open it again. Everything comes through the environment:
--   MAROVANE_DAW_PHASE     "create" (make, play, save, close) or "reopen" (open, play)
--   MAROVANE_DAW_DIR       the session's folder
--   MAROVANE_DAW_TYPE      LV2 or VST3
--   MAROVANE_DAW_PLUGIN    the plug-in's LV2 URI or VST3 name
--   MAROVANE_DAW_DRY       the level (linear) a DC input of 0.5 settles at through the dry path
--   MAROVANE_DAW_EXPECT    after reopening: "dry" (the same level again) or "wet" (another)
-- The last line printed is "RESULT: PASS" or "RESULT: FAIL ..." for the runner.

local dir = os.getenv("MAROVANE_DAW_DIR")
local name = "marovane"
local trackName = "Marovane"
local dryDb = 20 * math.log(tonumber(os.getenv("MAROVANE_DAW_DRY")), 10)
local failures = {}

local function say(text)
  print(text)
  io.stdout:flush()
end

local function fail(message)
  say("FAILED: " .. message)
  failures[#failures + 1] = message
end

-- The dummy backend's capture ports play a constant 0.5 in this mode.
local function startEngine()
  local backend = AudioEngine:set_backend("None (Dummy)", "", "")
  assert(backend, "no dummy audio backend")
  assert(backend:set_device_name("DC -6dBFS (+.5)") == 0, "the dummy backend has no DC mode")
  backend:set_sample_rate(48000)
  assert(AudioEngine:start(false) == 0, "the audio engine does not start")
end

-- The track's peak meter, in dBFS per channel, once two readings 200 ms apart agree
-- (the dry path settles within milliseconds; the wet one may keep moving).
local function settledLevels(track)
  local meter = track:peak_meter()
  local function read()
    return { meter:meter_level(0, ARDOUR.MeterType.MeterPeak), meter:meter_level(1, ARDOUR.MeterType.MeterPeak) }
  end
  local last = read()
  for _ = 1, 25 do
    ARDOUR.LuaAPI.usleep(200000)
    local now = read()
    if math.abs(now[1] - last[1]) < 0.001 and math.abs(now[2] - last[2]) < 0.001 and now[1] > -100 then
      return now
    end
    last = now
  end
  return last
end

local function expectDry(levels, when)
  for channel = 1, 2 do
    local db = levels[channel]
    say(string.format("%s: channel %d at %.4f dBFS (dry path: %.4f)", when, channel, db, dryDb))
    if math.abs(db - dryDb) > 0.01 then
      fail(string.format("%s, channel %d reads %.4f dBFS, not the dry path's %.4f", when, channel, db, dryDb))
    end
  end
end

local function expectWet(levels, when)
  local differs = false
  for channel = 1, 2 do
    say(string.format("%s: channel %d at %.4f dBFS (dry path: %.4f)", when, channel, levels[channel], dryDb))
    if math.abs(levels[channel] - dryDb) > 0.1 then differs = true end
  end
  if not differs then
    fail(string.format("%s, the track plays the dry path (%.4f dBFS): the accident did not come back", when, levels[1]))
  end
end

startEngine()

if os.getenv("MAROVANE_DAW_PHASE") == "create" then
  local session = create_session(dir, name, 48000)
  assert(session, "cannot create a session in " .. dir)
  local tracks = session:new_audio_track(2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true)
  local track = tracks:front()
  local plugin = ARDOUR.LuaAPI.new_plugin(session, os.getenv("MAROVANE_DAW_PLUGIN"),
                                          ARDOUR.PluginType[os.getenv("MAROVANE_DAW_TYPE")], "")
  if plugin:isnil() then
    fail("Ardour does not find the plug-in " .. os.getenv("MAROVANE_DAW_PLUGIN"))
  else
    assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in cannot be added to the track")
    track:input():disconnect_all(nil)
    assert(track:input():audio(0):connect("system:capture_1") == 0, "cannot route the capture port in")
    assert(track:input():audio(1):connect("system:capture_1") == 0, "cannot route the capture port in")
    track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    expectDry(settledLevels(track), "new session")
  end
  session:save_state("", false, false, false, false, false)
  close_session()
else
  local session = load_session(dir, name)
  assert(session, "cannot reopen the session")
  local track = session:route_by_name(trackName):to_track()
  local levels = settledLevels(track)
  if os.getenv("MAROVANE_DAW_EXPECT") == "wet" then
    expectWet(levels, "reopened session")
  else
    expectDry(levels, "reopened session")
  end
end

if #failures == 0 then say("RESULT: PASS") else say("RESULT: FAIL " .. table.concat(failures, "; ")) end
-- Closing a reopened session can hang the tool on its way out; the result is known, so
-- leave at once.
os.exit(#failures == 0 and 0 or 1)
