// Placeholder translation unit until the game's components land.
