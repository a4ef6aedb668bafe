// The platform layer's sources live in this folder.
