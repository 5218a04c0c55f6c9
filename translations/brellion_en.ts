<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>TLearningLineText</name>
    <message numerus="yes">
        <source>Learning this network: %n device so far</source>
        <translation>
            <numerusform>Learning this network: %n device so far</numerusform>
            <numerusform>Learning this network: %n devices so far</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Learning this network: %n devices so far</source>
        <translation>
            <numerusform>Learning this network: %n device so far</numerusform>
            <numerusform>Learning this network: %n devices so far</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TPresenceText</name>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n day</numerusform>
            <numerusform>%n days</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n h</source>
        <translation>
            <numerusform>%n h</numerusform>
            <numerusform>%n h</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min</source>
        <translation>
            <numerusform>%n min</numerusform>
            <numerusform>%n min</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min ago</source>
        <translation>
            <numerusform>%n min ago</numerusform>
            <numerusform>%n min ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n h ago</source>
        <translation>
            <numerusform>%n h ago</numerusform>
            <numerusform>%n h ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) ago</source>
        <translation>
            <numerusform>%n day ago</numerusform>
            <numerusform>%n days ago</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TAlertText</name>
    <message numerus="yes">
        <source>%n new device(s)</source>
        <translation>
            <numerusform>%n new device</numerusform>
            <numerusform>%n new devices</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n event(s) on the network</source>
        <translation>
            <numerusform>%n event on the network</numerusform>
            <numerusform>%n events on the network</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new device(s) came with the flood</source>
        <translation>
            <numerusform>%n new device came with the flood</numerusform>
            <numerusform>%n new devices came with the flood</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::THourChart</name>
    <message numerus="yes">
        <source>At most %n device(s) here in an hour</source>
        <translation>
            <numerusform>At most %n device here in an hour</numerusform>
            <numerusform>At most %n devices here in an hour</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n device(s) here</source>
        <translation>
            <numerusform>%1: %n device here</numerusform>
            <numerusform>%1: %n devices here</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TMACListModel</name>
    <message numerus="yes">
        <source>%n IP(s)</source>
        <translation>
            <numerusform>%n IP</numerusform>
            <numerusform>%n IPs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1, changed %n minute(s) ago</source>
        <translation>
            <numerusform>%1, changed %n minute ago</numerusform>
            <numerusform>%1, changed %n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1, changed %n hour(s) ago</source>
        <translation>
            <numerusform>%1, changed %n hour ago</numerusform>
            <numerusform>%1, changed %n hours ago</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TMQTTFeed</name>
    <message numerus="yes">
        <source>The MQTT broker was away: %n event(s) were dropped</source>
        <translation>
            <numerusform>The MQTT broker was away: %n event was dropped</numerusform>
            <numerusform>The MQTT broker was away: %n events were dropped</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TNoticePlan</name>
    <message numerus="yes">
        <source>%n new IPv6 routers: possible spoofing</source>
        <translation>
            <numerusform>%n new IPv6 router: possible spoofing</numerusform>
            <numerusform>%n new IPv6 routers: possible spoofing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 now announces itself as a router from %2, and %n other device(s) as well. Unless they are routers you set up, a device may be posing as one (router advertisement spoofing).</source>
        <translation>
            <numerusform>%1 now announces itself as a router from %2, and %n other device as well. Unless they are routers you set up, a device may be posing as one (router advertisement spoofing).</numerusform>
            <numerusform>%1 now announces itself as a router from %2, and %n other devices as well. Unless they are routers you set up, a device may be posing as one (router advertisement spoofing).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>New IPv6 router %1 at %2 and %n other(s)</source>
        <translation>
            <numerusform>New IPv6 router %1 at %2 and %n other</numerusform>
            <numerusform>New IPv6 router %1 at %2 and %n others</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TPresenceStrip</name>
    <message numerus="yes">
        <source>Present in %n of the last 168 hours</source>
        <translation>
            <numerusform>Present in %n of the last 168 hours</numerusform>
            <numerusform>Present in %n of the last 168 hours</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TStayChart</name>
    <message numerus="yes">
        <source>%n stay(s)</source>
        <translation>
            <numerusform>%n stay</numerusform>
            <numerusform>%n stays</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TTrayIcon</name>
    <message numerus="yes">
        <source>%n address</source>
        <translation>
            <numerusform>%n address</numerusform>
            <numerusform>%n addresses</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n addresses</source>
        <translation>
            <numerusform>%n address</numerusform>
            <numerusform>%n addresses</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n here</source>
        <translation>
            <numerusform>%n here</numerusform>
            <numerusform>%n here</numerusform>
        </translation>
    </message>
</context>
</TS>
