/* jslint node: true */
'use strict';

//  kivot for ENiGMA½. Copy this file into ENiGMA½'s mods/ directory and restart ENiGMA½, which
//  loads every module there at start-up and calls its moduleInitialize. It
//
//  - writes the node's record in USERON.BBS when a caller logs in (kivotnode set, owned by
//    ENiGMA½'s own process, so that every node is free again the moment ENiGMA½ ends, however it
//    ends) and frees it whenever a connection ends, a hang-up included (the logoff sequence runs
//    only when the caller says goodbye); at start-up it sweeps away the records of an ENiGMA½ that
//    was killed;
//  - is a door module: a door menu entry with `module: @userModule:enigma-kivot-nodes` runs the
//    door as abracadabra does (the same config: block) and hangs the caller up, as ENiGMA½'s own
//    kick does, when the door ends with exit status 2 (Alt-H, the time limit, inactivity);
//  - shows an online message sent to a caller who is not in the door through ENiGMA½'s own
//    node-message interrupt at its menus (at once on a menu that takes interrupts in real time,
//    else at the next menu); if he enters the door first, the door claims the message there. The
//    message is claimed the way the door claims it (NODE<n>.RA renamed to NODE<n>.RA.CLAIMED in
//    the semaphore directory) only as it is shown, and removed once he has seen it: a caller who
//    leaves before leaves it for the door, which shows it at the node's next call.
//
//  Set KIVOTNODE, RA and FLAXU below (or in ENiGMA½'s own environment) to the same values the
//  doors get; the semaphore directory is read from KIVOT.CFG in FLAXU (a Linux path).

const { execFile } = require('child_process');
const fs = require('fs');
const path = require('path');

const KivotNode = process.env.KIVOTNODE || '/usr/local/bin/kivotnode';
const RaDirectory = process.env.RA || '/srv/enigma-bbs/doors/kivot';
const ConfigDirectory = process.env.FLAXU || RaDirectory;
//  The door's exit status when it ended the call with a hang-up that is ENiGMA½'s to make.
const HangUpAsked = 2;
//  ENiGMA½'s own modules, beside mods/.
const EnigmaCore = process.env.KIVOT_ENIGMA_CORE || path.join(__dirname, '..', 'core');
const enigma = name => require(path.join(EnigmaCore, name));

//  KIVOT.CFG: the semaphore path is a counted text of 60 at offset 67.
const SemaphorePathAt = 67;
const SemaphorePathWidth = 60;
//  The names the door claims a node's messages under: NODE<n>.RA.CLAIMED, ...CLAIMED2 to 16.
const ClaimedNames = 16;
const HeaderStart = '\x0b]497 ';
const NodeStart = ' \x0b]496 ';
const StopLine = '\x0b]258\x01';

// prettier-ignore
const Cp437High =
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
    '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

exports.moduleInfo = {
    name: 'kivot',
    desc: "kivot's nodes, its door and its online messages at ENiGMA½'s menus",
    author: 'kivot',
};

function kivotnode(args, log) {
    const env = Object.assign({}, process.env, { RA: RaDirectory, FLAXU: ConfigDirectory });
    execFile(KivotNode, args, { env }, err => {
        if (err && log) {
            log.warn({ error: err.message, args }, 'kivotnode failed');
        }
    });
}

//  CP437 bytes as text, control characters blanked, so that no message can drive a terminal.
function cp437Text(bytes) {
    let text = '';
    for (const b of bytes) {
        text += b < 32 || b === 127 ? ' ' : b < 128 ? String.fromCharCode(b) : Cp437High[b - 128];
    }
    return text;
}

function semaphoreDirectory() {
    try {
        const record = fs.readFileSync(path.join(ConfigDirectory, 'KIVOT.CFG'));
        const length = Math.min(record[SemaphorePathAt], SemaphorePathWidth);
        const dir = record.subarray(SemaphorePathAt + 1, SemaphorePathAt + 1 + length).toString('latin1');
        return dir.length > 0 ? dir : null;
    } catch (e) {
        return null;
    }
}

//  The name of node n's message file as it is in the directory, whatever its case.
function messageFileName(dir, node) {
    const wanted = `NODE${node}.RA`;
    try {
        return fs.readdirSync(dir).find(name => name.toUpperCase() === wanted) || null;
    } catch (e) {
        return null;
    }
}

//  A regular file of one name, read without following a link or waiting on a pipe.
function readRegular(file) {
    const { O_RDONLY, O_NOFOLLOW, O_NONBLOCK } = fs.constants;
    const fd = fs.openSync(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    try {
        const st = fs.fstatSync(fd);
        if (!st.isFile() || st.nlink !== 1) {
            return null;
        }
        return fs.readFileSync(fd);
    } finally {
        fs.closeSync(fd);
    }
}

//  Node n's waiting messages, claimed under the first claimed name that is free: the path they
//  are now under, or null when none wait.
function claimMessages(dir, node) {
    const name = messageFileName(dir, node);
    if (!name) {
        return null;
    }
    const from = path.join(dir, name);
    try {
        const st = fs.lstatSync(from);
        if (!st.isFile() || st.nlink !== 1) {
            return null; //  a planted name: the door sets it aside
        }
    } catch (e) {
        return null;
    }
    for (let k = 1; k <= ClaimedNames; ++k) {
        const to = path.join(dir, `${name}.CLAIMED${k > 1 ? k : ''}`);
        try {
            fs.linkSync(from, to);
        } catch (e) {
            if (e.code === 'EEXIST') {
                continue;
            }
            return null;
        }
        fs.unlinkSync(from);
        return to;
    }
    return null;
}

//  The messages of a message file as the door shows them: a header line for each, its lines.
function messagesText(bytes) {
    const lines = bytes.toString('latin1').replace(/\x1a/g, '').split(/\r\n|\r|\n/);
    if (lines.length > 0 && lines[lines.length - 1] === '') {
        lines.pop();
    }
    const shown = [];
    for (const line of lines) {
        if (line === StopLine) {
            shown.push('');
            continue;
        }
        const node = line.lastIndexOf(NodeStart);
        if (line.startsWith(HeaderStart) && line.endsWith(':') && node >= HeaderStart.length - 1) {
            const name = line.slice(HeaderStart.length, node);
            const from = line.slice(node + NodeStart.length, -1);
            shown.push(
                `|11Message from ${cp437Text(Buffer.from(name, 'latin1'))} on node ${cp437Text(
                    Buffer.from(from, 'latin1')
                )}:|07`
            );
            continue;
        }
        //  A bar would start one of ENiGMA½'s colour codes.
        shown.push(cp437Text(Buffer.from(line, 'latin1')).replace(/\|/g, '\u00a6'));
    }
    return shown.join('\r\n').trimEnd();
}

//  A message waits for node n: the caller there is told at ENiGMA½'s next chance to interrupt
//  him. What is claimed, and what he is shown, is decided only then (the door may have taken it).
function offerMessages(dir, conn, pending) {
    if (pending.has(conn)) {
        return;
    }
    const queue = conn.interruptQueue;
    if (!queue.kivotShows) {
        const display = queue.displayWithItem.bind(queue);
        queue.displayWithItem = (item, cb) => {
            if (!item.kivotNode) {
                return display(item, cb);
            }
            pending.delete(conn);
            const claimed = claimMessages(dir, item.kivotNode);
            let bytes = null;
            try {
                bytes = claimed ? readRegular(claimed) : null;
            } catch (e) {
                bytes = null;
            }
            if (!bytes || bytes.length === 0) {
                return cb(null);
            }
            item.text = messagesText(bytes);
            return display(item, err => {
                if (!err) {
                    fs.unlink(claimed, () => {});
                }
                return cb(err);
            });
        };
        queue.kivotShows = true;
    }
    pending.add(conn);
    enigma('user_interrupt_queue.js').queue(
        { text: ' ', pause: true, kivotNode: conn.node },
        { clients: conn }
    );
}

function watchMessages(pending, log) {
    const dir = semaphoreDirectory();
    if (!dir) {
        return null;
    }
    try {
        //  The watch never keeps ENiGMA½'s process alive on its own.
        const watcher = fs.watch(dir, (type, name) => {
            const match = /^NODE(\d+)\.RA$/i.exec(name || '');
            if (!match) {
                return;
            }
            const { getConnectionByNodeId } = enigma('client_connections.js');
            const conn = getConnectionByNodeId(parseInt(match[1], 10));
            if (conn && conn.user && conn.user.isAuthenticated() && conn.interruptQueue) {
                offerMessages(dir, conn, pending);
            }
        });
        watcher.unref();
        return watcher;
    } catch (e) {
        if (log) {
            log.warn({ error: e.message, dir }, 'kivot: the semaphore directory cannot be watched');
        }
        return null;
    }
}

exports.moduleInitialize = (initInfo, cb) => {
    const events = initInfo.events;
    const system = events.getSystemEvents();
    const log = initInfo.log;
    //  Records of an ENiGMA½ that was killed: their owner has gone.
    kivotnode(['sweep'], log);

    events.on(system.UserLogin, evt => {
        const user = evt && evt.user;
        if (!user) {
            return;
        }
        const { getActiveConnections, AllConnections } = enigma('client_connections.js');
        const conn = getActiveConnections(AllConnections).find(c => c.user === user);
        if (conn && Number.isInteger(conn.node) && conn.node >= 1 && conn.node <= 255) {
            const name = typeof user.getSanitizedName === 'function' ? user.getSanitizedName() : user.username;
            kivotnode(['set', String(conn.node), '--name', name, '--pid', String(process.pid)], conn.log);
        }
    });

    const pending = new Set();
    events.on(system.ClientDisconnected, evt => {
        const client = evt ? evt.client : undefined;
        const node = client ? client.node : undefined;
        pending.delete(client);
        if (!Number.isInteger(node) || node < 1 || node > 255) {
            return;
        }
        kivotnode(['free', String(node)], client.log);
    });

    watchMessages(pending, log);
    return cb(null);
};

//  The door's exit status, from the terminal ENiGMA½'s door runs it on, taken as that terminal is
//  made (ENiGMA½ keeps it as the door's doorPty).
function watchExitStatus(door, onExit) {
    let pty;
    Object.defineProperty(door, 'doorPty', {
        configurable: true,
        enumerable: true,
        get: () => pty,
        set: value => {
            pty = value;
            if (value && typeof value.onExit === 'function') {
                value.onExit(e => onExit(e.exitCode));
            }
        },
    });
}

//  The door module: abracadabra, which hangs the caller up when the door asks it to.
let DoorModule = null;
function doorModule() {
    if (!DoorModule) {
        const Abracadabra = enigma('abracadabra.js').getModule;
        DoorModule = class KivotDoorModule extends Abracadabra {
            runDoor() {
                watchExitStatus(this.doorInstance, status => {
                    this.kivotStatus = status;
                });
                return super.runDoor();
            }

            autoNextMenu(cb) {
                if (this.kivotStatus === HangUpAsked) {
                    this.client.log.info({ node: this.client.node }, 'kivot: hanging up as the door asked');
                    return enigma('client_connections.js').removeClient(this.client);
                }
                return super.autoNextMenu(cb);
            }
        };
    }
    return DoorModule;
}
Object.defineProperty(exports, 'getModule', { enumerable: true, get: doorModule });
