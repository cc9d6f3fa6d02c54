class_name ZelkorCodes
extends RefCounted
## Names for the numbers and texts that ZelkorSimulation takes and returns, so a game writes
## ZelkorCodes.Action.FACE_PUNCH instead of 1. The library registers no constants; this file is
## plain GDScript and is checked against the library's own definitions by its tests.

## The library version this add-on was built from. Write it next to every recorded session.
const VERSION := "1.0.0"

## submit_action(action): one key press of the player.
enum Action {
	BODY_PUNCH = 0,
	FACE_PUNCH = 1,  # the head punch, thrown with the lead hand
	BODY_KICK = 2,
	HEAD_KICK = 3,
	SWEEP = 4,
	PUNCH_COMBO = 5,  # lead-hand head punch, then rear-hand head punch
	KICK_COMBO = 6,  # body kick, then head kick
	SWITCH_STANCE = 7,
	PAUSE = 8,  # pauses while fighting, resumes while paused
}

## Argument positions of set_held(left, right, head, body).
enum HeldKey {
	LEFT = 0,
	RIGHT = 1,
	HEAD = 2,
	BODY = 3,
}

## referee_command(command), after enable_recorded_referee().
enum RefereeCommand {
	PUBLISH = 0,
	BACK_TO_MARKS = 1,
	RESUME = 2,
	SHOW_SENSHU = 3,
	RELEASE_AFTER_BOUT = 4,
}

## The snapshot's "phase".
enum Phase {
	SELECTION = 0,
	PREVIEW = 1,
	FIGHTING = 2,
	PAUSED = 3,
	BOUT_WON = 4,  # the bout is over and the series goes on
	SERIES_LOST = 5,
	SERIES_WON = 6,
}

## The snapshot's "winner" and "senshu".
enum Side {
	NONE = 0,
	PLAYER = 1,
	CPU = 2,
}

## The "outcome" of a "strike" event record.
enum StrikeOutcome {
	NOTHING = 0,
	MISSED = 1,
	BLOCKED = 2,
	SWEPT = 3,
	SCORED = 4,
	COMBO_SCORED = 5,  # landed inside a combination; the points come when it ends
}

## Techniques: a fighter's "pose" and "attack" (-1 for none) and a ruling's "move".
enum Move {
	BODY_PUNCH = 0,
	FACE_PUNCH = 1,
	BODY_KICK = 2,
	HEAD_KICK = 3,
	SWEEP = 4,
	GROUND_PUNCH = 5,
	GET_UP = 6,
}

## A fighter's "guard".
enum Guard {
	NONE = 0,
	BODY = 1,
	HEAD = 2,
}

## The "type" of an event record (a String): match event["type"] against these.
class EventType:
	const WARNING := "warning"
	const STRIKE := "strike"
	const ANNOUNCEMENT := "announcement"
	const POINTS_PUBLISHED := "points_published"
	const STARTING_MARKS := "starting_marks"
