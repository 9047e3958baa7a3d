-- Drives Ardour headless (ardour7-lua, dummy audio back end): do the VST3 and the LV2 editions
-- open their gates on the same samples?
--
--   ardour7-lua ardour-grid.lua SESSION_DIR EXPORT_DIR SAMPLE_RATE
--
-- Makes a session at SAMPLE_RATE and 100 BPM with two mono tracks, each fed a constant level by
-- the "Trial DC" Lua plug-in, one with the VST3 edition and one with the LV2 edition, both at
-- gate time 50 % (every step open, 1/16). Each track is exported alone twice: from the session
-- start, and from a start off the grid (1.37 quarter notes in), where the host sends the
-- editions a position in the middle of a step. The files are <edition>-<start>.wav.
-- Lines starting with "ARDOUR" are for the calling script; anything going wrong raises an error,
-- which makes ardour7-lua fail.

local session_dir, export_dir, sample_rate = arg[1], arg[2], tonumber(arg[3])
assert(sample_rate, "arguments: SESSION_DIR EXPORT_DIR SAMPLE_RATE")
local tempo = 100
local wav_preset = "75969a1c-3133-4694-864b-a1fa50e43348" -- Ardour's "WAV @ session-rate"
local length = math.floor(8 * 60 / tempo * sample_rate) -- two bars of 4/4
local starts = { zero = 0, later = math.floor(1.37 * 60 / tempo * sample_rate) }
local tracks = {
	{ name = "VST3", format = ARDOUR.PluginType.VST3 },
	{ name = "LV2", format = ARDOUR.PluginType.LV2 },
}

local function report(...)
	print("ARDOUR", ...)
end

local function set_gate_time(track, processor)
	local insert = processor:to_insert()
	local plugin = insert:plugin(0)
	if track.format == ARDOUR.PluginType.VST3 then
		for i = 0, plugin:parameter_count() - 1 do
			if plugin:parameter_label(i) == "Gate Time" then
				assert(ARDOUR.LuaAPI.set_processor_param(processor, i, 0.5))
				return
			end
		end
		error("VST3 parameter not found: Gate Time")
	end
	-- Ardour shows the LV2 edition's parameters as plug-in properties named "property-<URI>".
	local automatable = insert:to_automatable()
	for param in automatable:all_automatable_params():iter() do
		local control = automatable:automation_control(param, false)
		if control:name():match(":GateTime$") then
			control:set_value(50, PBD.GroupControlDisposition.NoGroup)
			return
		end
	end
	error("LV2 property not found: GateTime")
end

AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Silence")
assert(create_session(session_dir, "tervix-grid", sample_rate), "cannot create the session")
local map = Temporal.TempoMap.fetch_writable()
map:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(map)

for _, track in ipairs(tracks) do
	local route = Session:new_audio_track(1, 1, nil, 1, track.name,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
	local dc = ARDOUR.LuaAPI.new_plugin(Session, "Trial DC", ARDOUR.PluginType.Lua, "")
	assert(not dc:isnil(), "the Trial DC Lua plug-in is not installed")
	assert(route:add_processor_by_index(dc, 0, nil, true))
	local processor = ARDOUR.LuaAPI.new_plugin(Session, "Tervix v3", track.format, "")
	assert(not processor:isnil(), "Ardour does not find Tervix v3 for " .. track.name)
	assert(route:add_processor_by_index(processor, 1, nil, true), "cannot insert Tervix v3 on " .. track.name)
	set_gate_time(track, processor)
end
ARDOUR.LuaAPI.usleep(200000)
report("rate", Session:nominal_sample_rate())

for _, track in ipairs(tracks) do
	for _, other in ipairs(tracks) do
		Session:route_by_name(other.name):mute_control():set_value(other == track and 0 or 1,
			PBD.GroupControlDisposition.NoGroup)
	end
	ARDOUR.LuaAPI.usleep(100000)
	for label, start in pairs(starts) do
		local export = Session:simple_export()
		export:set_folder(export_dir)
		export:set_name(track.name .. "-" .. label)
		export:set_range(start, start + length)
		assert(export:set_preset(wav_preset), "no WAV export preset")
		assert(export:check_outputs(), "export has no outputs")
		assert(export:run_export(), "export of " .. track.name .. " failed")
		report("exported", track.name, label, start)
	end
end
close_session()
