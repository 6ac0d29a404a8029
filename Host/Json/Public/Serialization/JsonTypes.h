// EJson: the six kinds of a JSON value (Null, String, Number, Boolean, Array,
// Object), and None for a value of no kind yet.
#pragma once

enum class EJson
{
	None,
	Null,
	String,
	Number,
	Boolean,
	Array,
	Object,
};
