-- Drives Ardour headless (ardour7-lua, dummy audio back end): do the VST3 and the LV2 editions
-- open their gates on the step grid, in the same places?
--
--   ardour7-lua ardour-grid.lua SESSION_DIR EXPORT_DIR SAMPLE_RATE [METRE]
--
-- Makes a session at SAMPLE_RATE and 100 BPM in METRE (e.g. 6/8; default 4/4) with two mono
-- tracks, each fed a constant level by the "Trial DC" Lua plug-in, one with the VST3 edition and
-- one with the LV2 edition, both at gate time 50 % (every step open, 1/16). Each track is
-- exported alone twice: from the session start (bar 1), and from a later start off the grid
-- (7.3 quarter notes in, past the first bar in every metre), where the host sends the editions
-- a position in the middle of a step. The files are <edition>-<start>.wav; the report gives each
-- export's first sample.
-- Lines starting with "ARDOUR" are for the calling script; anything going wrong raises an error,
-- which makes ardour7-lua fail.

dofile(debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") .. "/ardour-trial.lua")
local report = trial.report

local session_dir, export_dir, sample_rate = arg[1], arg[2], tonumber(arg[3])
assert(sample_rate, "arguments: SESSION_DIR EXPORT_DIR SAMPLE_RATE [METRE]")
local divisions, note_value = (arg[4] or "4/4"):match("^(%d+)/(%d+)$")
assert(divisions, "METRE is beats/unit, e.g. 6/8")
local tempo = 100
local length = trial.two_bars(tempo, sample_rate)
local starts = { zero = 0, later = math.floor(7.3 * 60 / tempo * sample_rate) }
local tracks = {
	{ name = "VST3", format = ARDOUR.PluginType.VST3 },
	{ name = "LV2", format = ARDOUR.PluginType.LV2 },
}

local function set_gate_time(track, processor)
	local insert = processor:to_insert()
	if track.format == ARDOUR.PluginType.VST3 then
		local index = trial.vst3_parameter_index(insert:plugin(0), "Gate Time")
		assert(ARDOUR.LuaAPI.set_processor_param(processor, index, 0.5))
	else
		trial.lv2_property_control(insert, "GateTime"):set_value(50, PBD.GroupControlDisposition.NoGroup)
	end
end

AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Silence")
assert(create_session(session_dir, "tervix-grid", sample_rate), "cannot create the session")
trial.set_tempo(tempo)
trial.set_metre(tonumber(divisions), tonumber(note_value))

for _, track in ipairs(tracks) do
	local _, processor = trial.new_tervix_track(track.name, 1, 1, track.format)
	set_gate_time(track, processor)
end
ARDOUR.LuaAPI.usleep(200000)
report("rate", Session:nominal_sample_rate())
report("metre", divisions .. "/" .. note_value)

for _, track in ipairs(tracks) do
	for _, other in ipairs(tracks) do
		Session:route_by_name(other.name):mute_control():set_value(other == track and 0 or 1,
			PBD.GroupControlDisposition.NoGroup)
	end
	ARDOUR.LuaAPI.usleep(100000)
	for label, start in pairs(starts) do
		trial.export(export_dir, track.name .. "-" .. label, start, start + length)
		report("exported", track.name, label, start)
	end
end
close_session()
