#pragma once

/** Figures the widgets share. */
namespace korvalith::WidgetConstants
{
/** Normalised travel per wheel unit, coarse and fine (the sliders and the ratio selector). */
constexpr float wheelStep = 0.25f;
constexpr float fineWheelStep = 0.025f;

/** The longest value text asked of a parameter (the labels and the ratio selector). */
constexpr int maximumTextLength = 100;
} // namespace korvalith::WidgetConstants
