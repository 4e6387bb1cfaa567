// Replaced by the wire formats.
