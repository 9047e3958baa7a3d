ardour {
	["type"]    = "dsp",
	name        = "Trial DC",
	category    = "Utility",
	license     = "MIT",
	author      = "Tervix trials",
	description = [[Writes a constant level to every channel, so a gate's cuts are plain to see.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return { { ["type"] = "input", name = "Level", min = 0, max = 1, default = 0.5 } }
end

function dsp_run (ins, outs, n_samples)
	local level = CtrlPorts:array ()[1]
	for c = 1, #outs do
		local a = outs[c]:array ()
		for i = 1, n_samples do a[i] = level end
	end
end
