// Starts the document store emulator on 127.0.0.1 only and prints the port it
// bound (useful with port 0). Exits when its parent closes stdin.
//   node emulator_launcher.js <folder holding node_modules> [port]
"use strict";
const path = require("path");

const dir = process.argv[2];
const port = Number(process.argv[3] || 0);
const serverEntry = require.resolve("@firestore-emulator/server", { paths: [dir] });
const { FirestoreServer } = require(serverEntry);
// The grpc-js copy the emulator itself uses, so its credential objects match.
const grpc = require(require.resolve("@grpc/grpc-js", { paths: [path.dirname(serverEntry)] }));

const emulator = new FirestoreServer();
// The emulator's own start() binds every interface; bind its server to loopback here.
emulator.server.bindAsync(`127.0.0.1:${port}`, grpc.ServerCredentials.createInsecure(), (err, bound) => {
  if (err) {
    console.error(`emulator: ${err.message}`);
    process.exit(1);
  }
  process.stdout.write(`${bound}\n`);
});

process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
