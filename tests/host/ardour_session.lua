-- Drives the plug-in in Ardour's headless Lua session tool (ardour7-lua) with the
-- Dummy backend's sine generator on a stereo bus.
--
--   ardour7-lua ardour_session.lua create <session folder>
--     finds the plug-in in Ardour's index, builds the session, checks parameters
--     and levels, selects a program, sets every parameter, saves, and writes what
--     it saw to <session folder>/expected.lua
--   ardour7-lua ardour_session.lua reload <session folder>
--     loads the saved session in a fresh process and checks that the program,
--     every parameter, the level and the plug-in's own state are as saved.
--
-- Prints one "PASS"/"FAIL" line per check and exits non-zero on any failure.

local mode, folder = arg[1], arg[2]
local SESSION = "quorvane"
local BUS = "Ensemble"
local PLUGIN = "Quorvane"
local UNIQUE_ID = "1416723042" -- 'Tqzb'
local NAMES = { "Highpass", "Lowpass", "Voices", "Detune", "Stereo", "Mix", "Volume" }
local MIX, VOLUME = 5, 6 -- parameter indexes
local UNITY = 0.7923688 -- Volume whose gain is 1.0

local passed, failed = 0, 0

local function check(ok, what)
    if ok then
        passed = passed + 1
        print("PASS " .. what)
    else
        failed = failed + 1
        print("FAIL " .. what)
    end
    return ok
end

local function near(a, b, tolerance)
    return a ~= nil and b ~= nil and math.abs(a - b) <= tolerance
end

local function finish()
    close_session()
    print(string.format("%s: %d passed, %d failed", mode, passed, failed))
    os.exit(failed == 0 and 0 or 1, true)
end

local function abort(why)
    check(false, why)
    finish()
end

local function start_engine()
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    if backend:isnil() then
        abort("the Dummy backend is available")
    end
    -- Fixed frequencies (1 kHz and a third of an octave up), so that levels can be
    -- compared between processes; the plain "Sine Wave" picks random ones.
    backend:set_device_name("Sine Wave 1K, 1/3 Oct")
    backend:set_sample_rate(48000)
end

-- Level of the bus output in dB: the louder channel's peak in each of n windows of
-- half a second, after half a second for parameter smoothing to settle. Answers
-- the median and the spread (highest minus lowest): the effect's detuned voices
-- beat, so its wet signal varies from window to window, while the dry path gives
-- the same peak every time. Without meter falloff the peak meter holds the
-- highest peak since its reset.
local function level(bus, n)
    n = n or 2
    ARDOUR.config():set_meter_falloff(0)
    local meter = bus:peak_meter()
    sleep(0.5)
    local peaks = {}
    for i = 1, n do
        meter:reset_max()
        sleep(0.5)
        peaks[i] = math.max(meter:meter_level(0, ARDOUR.MeterType.MeterPeak),
            meter:meter_level(1, ARDOUR.MeterType.MeterPeak))
    end
    table.sort(peaks)
    local median = n % 2 == 1 and peaks[(n + 1) // 2] or (peaks[n // 2] + peaks[n // 2 + 1]) / 2
    return median, peaks[n] - peaks[1]
end

local function get(proc, i)
    return ARDOUR.LuaAPI.get_processor_param(proc, i, true)
end

local function set(proc, i, v)
    return ARDOUR.LuaAPI.set_processor_param(proc, i, v)
end

-- Minimal base64 decoder for the plug-in chunk that Ardour stores in the session file.
local function base64_decode(text)
    local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    local value = {}
    for i = 1, #alphabet do
        value[alphabet:sub(i, i)] = i - 1
    end
    local out, bits, count = {}, 0, 0
    for c in text:gmatch("[%w%+/]") do
        bits = (bits << 6) | value[c]
        count = count + 6
        if count >= 8 then
            count = count - 8
            out[#out + 1] = string.char((bits >> count) & 0xff)
        end
    end
    return table.concat(out)
end

-- The plug-in's state block as Ardour saved it in a session file, or nil.
local function saved_chunk(file)
    local f = io.open(file, "r")
    if not f then
        return nil
    end
    local text = f:read("a")
    f:close()
    local chunk = text:match("<chunk[^>]*>%s*([^<]*)</chunk>")
    return chunk and base64_decode(chunk)
end

-- The XML text inside a state block ("VC2!", 32-bit length, text).
local function chunk_text(chunk)
    if chunk == nil or #chunk < 8 or chunk:sub(1, 4) ~= "VC2!" then
        return nil
    end
    local length = string.unpack("<I4", chunk, 5)
    return chunk:sub(9, 8 + length):gsub("%z+$", "")
end

if mode == "create" then
    start_engine()
    if create_session(folder, SESSION, 48000) == nil then
        abort("the session is created")
    end

    -- The index made by ardour-vst-scanner, as the host reads it.
    local info = nil
    for p in ARDOUR.LuaAPI.list_plugins():iter() do
        if p.type == ARDOUR.PluginType.LXVST and p.name == PLUGIN then
            info = p
        end
    end
    if not check(info ~= nil, "Ardour lists the scanned plug-in") then
        finish()
    end
    check(info.unique_id == UNIQUE_ID, "unique id is 'Tqzb' (" .. info.unique_id .. ")")
    check(info.creator == "Tralvek", "vendor is Tralvek (" .. info.creator .. ")")
    check(info.category == "Effect", "category is Effect (" .. info.category .. ")")
    check(info.n_inputs:n_audio() == 2 and info.n_outputs:n_audio() == 2,
        string.format("2 audio inputs and outputs (%d, %d)", info.n_inputs:n_audio(), info.n_outputs:n_audio()))
    check(info.n_inputs:n_midi() == 1 and info.n_outputs:n_midi() == 0,
        string.format("MIDI in, no MIDI out (%d, %d)", info.n_inputs:n_midi(), info.n_outputs:n_midi()))

    local routes = Session:new_audio_route(2, 2, nil, 1, BUS, ARDOUR.PresentationInfo.Flag.AudioBus,
        ARDOUR.PresentationInfo.max_order)
    local bus = routes:front()
    bus:input():audio(0):connect("system:capture_1")
    bus:input():audio(1):connect("system:capture_2")
    local dry = level(bus)
    check(dry > -60, string.format("the sine reaches the bus (%.2f dB)", dry))

    local proc = ARDOUR.LuaAPI.new_plugin(Session, UNIQUE_ID, ARDOUR.PluginType.LXVST, "")
    if proc:isnil() then
        abort("the plug-in is instantiated")
    end
    check(bus:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in is inserted on the bus")
    local plugin = proc:to_insert():plugin(0)

    check(plugin:parameter_count() == #NAMES, "7 parameters (" .. plugin:parameter_count() .. ")")
    for i, name in ipairs(NAMES) do
        check(plugin:parameter_label(i - 1) == name, "parameter " .. (i - 1) .. " is " .. name)
    end

    -- Levels: Mix 0 is the dry signal, Volume scales what comes out.
    set(proc, MIX, 0.0)
    set(proc, VOLUME, UNITY)
    local unity = level(bus)
    check(near(unity, dry, 0.5), string.format("Mix 0 at unity Volume keeps the dry level (%.2f vs %.2f dB)", unity, dry))
    set(proc, VOLUME, 0.5) -- gain 0.01 + 1.99 * 0.5^3
    local lower = level(bus)
    local expected = 20 * math.log(0.01 + 1.99 * 0.125, 10)
    check(near(lower - unity, expected, 0.5),
        string.format("Volume 0.5 lowers the dry level by %.2f dB (%.2f dB)", -expected, unity - lower))
    set(proc, VOLUME, UNITY)
    set(proc, MIX, 1.0)
    local wet, wet_spread = level(bus, 6)
    check(wet > dry - 20, string.format("Mix 1 passes the effect's signal (%.2f dB, spread %.2f dB)", wet, wet_spread))
    set(proc, VOLUME, 0.0)
    local quiet, quiet_spread = level(bus, 6)
    check(near(quiet - wet, -40, 1 + (wet_spread + quiet_spread) / 2),
        string.format("Volume 0 is 40 dB down on the wet signal (%.2f dB, spreads %.2f and %.2f dB)", quiet - wet,
            wet_spread, quiet_spread))

    -- A program chosen through the host, then every parameter set through the host.
    local preset = plugin:preset_by_uri(string.format("VST:%s:%04d", UNIQUE_ID, 5))
    check(preset.label ~= "" and plugin:load_preset(preset), "program 6 is selected (" .. preset.label .. ")")
    local values = { 0.125, 0.875, 0.5, 0.375, 0.625, 0.25, 0.75 }
    for i, v in ipairs(values) do
        set(proc, i - 1, v)
    end
    local read = {}
    for i, v in ipairs(values) do
        read[i] = get(proc, i - 1)
        check(near(read[i], v, 1e-6), string.format("%s reads back %.4f (%.6f)", NAMES[i], v, read[i]))
    end
    local saved_level, saved_spread = level(bus, 6)

    local saved = Session:save_state("", false, false, false, false, false)
    check(saved == 0, "the session is saved")

    local last = plugin:last_preset()
    local f = io.open(folder .. "/expected.lua", "w")
    f:write("return {\n")
    f:write(string.format("  preset_uri = %q,\n  preset_label = %q,\n", last.uri, last.label))
    f:write(string.format("  level = %.17g,\n  spread = %.17g,\n  values = {", saved_level, saved_spread))
    for i = 1, #read do
        f:write(string.format(" %.17g,", read[i]))
    end
    f:write(" },\n}\n")
    f:close()
    finish()
elseif mode == "reload" then
    local expected = dofile(folder .. "/expected.lua")
    start_engine()
    if load_session(folder, SESSION) == nil then
        abort("the saved session loads")
    end
    local bus = Session:route_by_name(BUS)
    if bus:isnil() then
        abort("the bus is back")
    end
    local proc = bus:nth_plugin(0)
    if proc:isnil() or proc:name() ~= PLUGIN then
        abort("the plug-in is back on the bus")
    end
    local plugin = proc:to_insert():plugin(0)

    local last = plugin:last_preset()
    check(last.uri == expected.preset_uri and last.label == expected.preset_label,
        string.format("the program is %s (%s)", expected.preset_label, last.label))
    for i, v in ipairs(expected.values) do
        local now = get(proc, i - 1)
        check(near(now, v, 1e-6), string.format("%s is %.6f after the reload (%.6f)", NAMES[i], v, now))
    end
    local now, spread = level(bus, 6)
    check(near(now, expected.level, 1 + (spread + expected.spread) / 2),
        string.format("the level is %.2f dB after the reload (%.2f dB, spreads %.2f and %.2f dB)", expected.level, now,
            expected.spread, spread))

    -- The plug-in's own state survives the trip: saved again, it is the same block.
    check(Session:save_state("reloaded", false, false, false, false, false) == 0, "the reloaded session saves")
    local before = chunk_text(saved_chunk(folder .. "/" .. SESSION .. ".ardour"))
    local after = chunk_text(saved_chunk(folder .. "/reloaded.ardour"))
    check(before ~= nil, "the session file holds the plug-in's state block")
    check(before ~= nil and before == after, "the state block is the same after the reload")
    if before ~= after then
        print("before: " .. tostring(before))
        print("after:  " .. tostring(after))
    end
    check(before ~= nil and before:find('CurrentProgram="5"', 1, true) ~= nil, "the state block names program 6 as current")
    finish()
else
    print("usage: ardour7-lua ardour_session.lua create|reload <session folder>")
    os.exit(2)
end
