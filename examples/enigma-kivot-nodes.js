/* jslint node: true */
'use strict';

//  kivot's nodes for ENiGMA½: frees the node in USERON.BBS whenever a connection ends, a hang-up
//  included (the logoff sequence runs only when the caller says goodbye). Copy this file into
//  ENiGMA½'s mods/ directory and restart ENiGMA½: it loads every module there at start-up and
//  calls its moduleInitialize, which listens for the ClientDisconnected system event.
//
//  Set KIVOTNODE and RA below (or in ENiGMA½'s own environment) to the same values the doors get.

const { execFile } = require('child_process');

const KivotNode = process.env.KIVOTNODE || '/usr/local/bin/kivotnode';
const RaDirectory = process.env.RA || '/srv/enigma-bbs/doors/kivot';

exports.moduleInfo = {
    name: 'kivot nodes',
    desc: 'Frees a kivot node record when its connection ends',
    author: 'kivot',
};

exports.moduleInitialize = (initInfo, cb) => {
    const events = initInfo.events;
    events.on(events.getSystemEvents().ClientDisconnected, evt => {
        const node = evt && evt.client ? evt.client.node : undefined;
        if (!Number.isInteger(node) || node < 1 || node > 255) {
            return;
        }
        const env = Object.assign({}, process.env, { RA: RaDirectory });
        execFile(KivotNode, ['free', String(node)], { env }, err => {
            if (err && evt.client.log) {
                evt.client.log.warn({ error: err.message, node }, 'kivotnode free failed');
            }
        });
    });
    return cb(null);
};
