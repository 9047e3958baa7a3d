-- Drives Ardour headless (ardour7-lua, dummy audio back end) through the VST3 edition's presets.
--
--   ardour7-lua ardour-vst3-presets.lua create SESSION_DIR EXPORT_DIR
--   ardour7-lua ardour-vst3-presets.lua reload SESSION_DIR EXPORT_DIR
--
-- "create" makes a session at 100 BPM with one stereo track fed a constant level by the "Trial
-- DC" Lua plug-in and the VST3 edition after it. It sets parameters and saves them as the user
-- preset "Tervix saved" (save_preset), changes them, loads "Tervix saved" back (load_preset) and
-- prints the values; then it loads "Tervix patterns", a .vstpreset with patterns of its own that
-- the calling script put in the preset folder, exports the track and saves the session. "reload"
-- opens the saved session in a fresh process, prints the values and exports again.
-- Lines starting with "ARDOUR" are for the calling script; anything going wrong raises an error,
-- which makes ardour7-lua fail.

local phase, session_dir, export_dir = arg[1], arg[2], arg[3]
assert(phase == "create" or phase == "reload", "first argument: create or reload")
local session_name = "tervix-presets"
local track_name = "VST3 presets"
local sample_rate = 48000
local tempo = 100
local export_length = math.floor(8 * 60 / tempo * sample_rate) -- two bars of 4/4
local wav_preset = "75969a1c-3133-4694-864b-a1fa50e43348" -- Ardour's "WAV @ session-rate"

-- VST3 parameters reach the host normalised; these are the plug-in's ranges (all linear).
local ranges = { ["Pattern"] = { 1, 8 }, ["Gate Time"] = { 0, 100 } }

local function report(...)
	print("ARDOUR", ...)
end

local function parameter_index(plugin, label)
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_label(i) == label then return i end
	end
	error("VST3 parameter not found: " .. label)
end

local function tervix_of(route)
	for i = 0, 8 do
		local processor = route:nth_plugin(i)
		if processor:isnil() then break end
		if processor:name() == "Tervix v3" then return processor end
	end
	error("no Tervix v3 insert on " .. route:name())
end

local function set(processor, label, value)
	local plugin = processor:to_insert():plugin(0)
	local range = ranges[label]
	assert(ARDOUR.LuaAPI.set_processor_param(processor, parameter_index(plugin, label),
		(value - range[1]) / (range[2] - range[1])))
end

-- The values in the plug-in's own units, as "value" lines: "ARDOUR value <when> <label> <value>".
local function print_values(processor, when)
	local plugin = processor:to_insert():plugin(0)
	for label, range in pairs(ranges) do
		local normalised = ARDOUR.LuaAPI.get_processor_param(processor, parameter_index(plugin, label), true)
		report("value", when, label, string.format("%.2f", range[1] + normalised * (range[2] - range[1])))
	end
end

local function load(processor, label)
	local plugin = processor:to_insert():plugin(0)
	local preset = plugin:preset_by_label(label)
	assert(preset, "the preset '" .. label .. "' is not listed")
	assert(plugin:load_preset(preset), "loading the preset '" .. label .. "' failed")
	-- The framework reports the loaded values to the host from the message thread.
	ARDOUR.LuaAPI.usleep(300000)
	report("loaded", label)
end

local function export(label)
	local export = Session:simple_export()
	export:set_folder(export_dir)
	export:set_name(label)
	export:set_range(0, export_length)
	assert(export:set_preset(wav_preset), "no WAV export preset")
	assert(export:check_outputs(), "export has no outputs")
	assert(export:run_export(), "export failed")
	report("exported", label)
end

AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Silence")

if phase == "create" then
	assert(create_session(session_dir, session_name, sample_rate), "cannot create the session")
	local map = Temporal.TempoMap.fetch_writable()
	map:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
	Temporal.TempoMap.update(map)
	local route = Session:new_audio_track(2, 2, nil, 1, track_name,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
	local dc = ARDOUR.LuaAPI.new_plugin(Session, "Trial DC", ARDOUR.PluginType.Lua, "")
	assert(not dc:isnil(), "the Trial DC Lua plug-in is not installed")
	assert(route:add_processor_by_index(dc, 0, nil, true))
	local processor = ARDOUR.LuaAPI.new_plugin(Session, "Tervix v3", ARDOUR.PluginType.VST3, "")
	assert(not processor:isnil(), "Ardour does not find Tervix v3")
	assert(route:add_processor_by_index(processor, 1, nil, true), "cannot insert Tervix v3")
	local plugin = processor:to_insert():plugin(0)

	set(processor, "Pattern", 2)
	set(processor, "Gate Time", 25)
	ARDOUR.LuaAPI.usleep(200000)
	print_values(processor, "set")
	local saved = plugin:save_preset("Tervix saved")
	assert(saved, "save_preset failed")
	report("saved-preset", saved.uri)

	set(processor, "Pattern", 5)
	set(processor, "Gate Time", 80)
	ARDOUR.LuaAPI.usleep(200000)
	print_values(processor, "changed")

	load(processor, "Tervix saved")
	print_values(processor, "saved-loaded")
	load(processor, "Tervix patterns")
	print_values(processor, "patterns-loaded")
	export("presets-create")
	assert(Session:save_state("", false, false, false, false, false) == 0, "saving the session failed")
	report("saved", phase)
else
	assert(load_session(session_dir, session_name), "cannot load the session")
	local processor = tervix_of(Session:route_by_name(track_name))
	print_values(processor, "reloaded")
	export("presets-reload")
	report("done", phase)
end
close_session()
