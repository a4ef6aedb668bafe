// The update module's sources live in this folder.
