<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TLearningLineText</name>
    <message numerus="yes">
        <source>Learning this network: %n device so far</source>
        <translation>
            <numerusform>Lerne dieses Netz kennen: bisher %n Gerät</numerusform>
            <numerusform>Lerne dieses Netz kennen: bisher %n Geräte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Learning this network: %n devices so far</source>
        <translation>
            <numerusform>Lerne dieses Netz kennen: bisher %n Gerät</numerusform>
            <numerusform>Lerne dieses Netz kennen: bisher %n Geräte</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TPresenceText</name>
    <message>
        <source>never</source>
        <translation>nie</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s)</source>
        <translation>
            <numerusform>%n Tag</numerusform>
            <numerusform>%n Tage</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n h</source>
        <translation>
            <numerusform>%n Std.</numerusform>
            <numerusform>%n Std.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n min</source>
        <translation>
            <numerusform>%n Min.</numerusform>
            <numerusform>%n Min.</numerusform>
        </translation>
    </message>
    <message>
        <source>here</source>
        <translation>hier</translation>
    </message>
    <message>
        <source>quiet</source>
        <translation>ruhig</translation>
    </message>
    <message>
        <source>gone</source>
        <translation>weg</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>gerade eben</translation>
    </message>
    <message numerus="yes">
        <source>%n min ago</source>
        <translation>
            <numerusform>vor %n Min.</numerusform>
            <numerusform>vor %n Min.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n h ago</source>
        <translation>
            <numerusform>vor %n Std.</numerusform>
            <numerusform>vor %n Std.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) ago</source>
        <translation>
            <numerusform>vor %n Tag</numerusform>
            <numerusform>vor %n Tagen</numerusform>
        </translation>
    </message>
    <message>
        <source>default (%1)</source>
        <translation>Standard (%1)</translation>
    </message>
</context>
<context>
    <name>TShownNameText</name>
    <message>
        <source>%1, from %2, heard %3</source>
        <translation>%1, über %2 gehört: %3</translation>
    </message>
    <message>
        <source>private address</source>
        <translation>private Adresse</translation>
    </message>
    <message>
        <source>A private (random) address the device chose for this network</source>
        <translation>Eine private (zufällige) Adresse, die das Gerät für dieses Netz gewählt hat</translation>
    </message>
    <message>
        <source>%1 ⚠ mixed scripts</source>
        <translation>%1 ⚠ gemischte Schriften</translation>
    </message>
</context>
<context>
    <name>brellion::Autostart</name>
    <message>
        <source>Cannot make the folder %1</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Brellion cannot start at login from %1: a desktop entry cannot hold the control characters in its path</source>
        <translation>Brellion kann nicht bei der Anmeldung aus %1 starten: Ein Desktop-Eintrag kann die Steuerzeichen in diesem Pfad nicht aufnehmen</translation>
    </message>
</context>
<context>
    <name>brellion::CommandLine</name>
    <message>
        <source>Writes the history with names and makers to FILE, CSV or JSON by its ending (- for CSV on standard output), without a window.</source>
        <translation>Schreibt den Verlauf mit Namen und Herstellern in DATEI, als CSV oder JSON je nach Endung (- für CSV auf die Standardausgabe), ohne Fenster.</translation>
    </message>
    <message>
        <source>Imports device names from the CSV FILE (columns mac and name, known and note optional); a file with a bad line imports nothing.</source>
        <translation>Übernimmt Gerätenamen aus der CSV-DATEI (Spalten mac und name, known und note nach Wunsch); aus einer Datei mit einer fehlerhaften Zeile wird nichts übernommen.</translation>
    </message>
    <message>
        <source>Starts the checks with the window hidden when the desktop has a tray, as at login.</source>
        <translation>Startet die Prüfungen mit verborgenem Fenster, wenn die Arbeitsfläche einen Infobereich hat, wie bei der Anmeldung.</translation>
    </message>
    <message>
        <source>Keeps the history of the IPs each hardware address had on the network, in the working folder.</source>
        <translation>Führt im Arbeitsordner den Verlauf der IPs, die jede Hardware-Adresse im Netz hatte.</translation>
    </message>
    <message>
        <source>unexpected argument %1</source>
        <translation>unerwartetes Argument %1</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>DATEI</translation>
    </message>
    <message>
        <source>Lists every device with its state (here, quiet, gone or unknown), last sighting and IPv4, without a window.</source>
        <translation>Listet jedes Gerät mit seinem Zustand (hier, ruhig, weg oder unbekannt), seiner letzten Sichtung und IPv4 auf, ohne Fenster.</translation>
    </message>
    <message>
        <source>With --devices: a JSON array for scripts.</source>
        <translation>Mit --devices: ein JSON-Array für Skripte.</translation>
    </message>
    <message>
        <source>--json goes with --devices</source>
        <translation>--json gehört zu --devices</translation>
    </message>
    <message>
        <source>Runs the checks, the listener and the event command without a display, telling notices on standard error.</source>
        <translation>Führt die Prüfungen, das Lauschprogramm und den Ereignisbefehl ohne Bildschirm aus und meldet Hinweise auf der Standardfehlerausgabe.</translation>
    </message>
    <message>
        <source>--headless goes alone</source>
        <translation>--headless steht allein</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>--site and --all-sites go one at a time</source>
        <translation>--site und --all-sites schließen einander aus</translation>
    </message>
    <message>
        <source>With --devices or --export: the devices the central store (setting central/url) holds of the site NAME, with a site column.</source>
        <translation>Mit --devices oder --export: die Geräte des Standorts NAME aus dem zentralen Speicher (Einstellung central/url), mit einer Spalte für den Standort.</translation>
    </message>
    <message>
        <source>With --devices or --export: the devices of every site in the central store.</source>
        <translation>Mit --devices oder --export: die Geräte aller Standorte im zentralen Speicher.</translation>
    </message>
    <message>
        <source>--site and --all-sites go with --devices or --export</source>
        <translation>--site und --all-sites gehören zu --devices oder --export</translation>
    </message>
    <message>
        <source>alerts/%1/url is not set</source>
        <translation>alerts/%1/url ist nicht gesetzt</translation>
    </message>
    <message>
        <source>Brellion test alert</source>
        <translation>Brellion-Testalarm</translation>
    </message>
    <message>
        <source>Alerts of %1 reach this channel.</source>
        <translation>Alarme von %1 erreichen diesen Kanal.</translation>
    </message>
    <message>
        <source>Accepted (%1): %2</source>
        <translation>Angenommen (%1): %2</translation>
    </message>
    <message>
        <source>Refused (%1): %2</source>
        <translation>Abgelehnt (%1): %2</translation>
    </message>
    <message>
        <source>Sends a test alert through the alert channel N (alerts/N/url) now and prints the server&apos;s answer.</source>
        <translation>Sendet jetzt einen Testalarm über den Alarmkanal N (alerts/N/url) und gibt die Antwort des Servers aus.</translation>
    </message>
    <message>
        <source>--test-alert takes a channel&apos;s number, as in alerts/1/url</source>
        <translation>--test-alert nimmt die Nummer eines Kanals, wie in alerts/1/url</translation>
    </message>
    <message>
        <source>With --devices: every column, names not cut, however wide.</source>
        <translation>Mit --devices: alle Spalten, Namen ungekürzt, wie breit es auch wird.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>ORDNER</translation>
    </message>
    <message>
        <source>--wide goes with --devices</source>
        <translation>--wide gehört zu --devices</translation>
    </message>
    <message>
        <source>--folder goes with --devices, --signals, --export or --import-names</source>
        <translation>--folder gehört zu --devices, --signals, --export oder --import-names</translation>
    </message>
    <message>
        <source>Adds the web page&apos;s user NAME or changes its password, read from the terminal without echo.</source>
        <translation>Fügt den Benutzer NAME der Webseite hinzu oder ändert sein Passwort, gelesen vom Terminal ohne Echo.</translation>
    </message>
    <message>
        <source>Prints a new API token NAME for scripts and Prometheus once; only its hash is kept.</source>
        <translation>Gibt einmal ein neues API-Token NAME für Skripte und Prometheus aus; nur sein Hash wird behalten.</translation>
    </message>
    <message>
        <source>Prints what the device MAC said of what it is (DHCP, mDNS, SSDP, NetBIOS, LLDP), one &quot;name value&quot; line each, ready for a rules file.</source>
        <translation>Gibt aus, was das Gerät MAC über sich gesagt hat (DHCP, mDNS, SSDP, NetBIOS, LLDP), je eine Zeile „Name Wert“, fertig für eine Regeldatei.</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>--export, --import-names, --devices and --signals go one at a time</source>
        <translation>--export, --import-names, --devices und --signals gehen nur einzeln</translation>
    </message>
    <message>
        <source>--web-user and --web-token go alone, or with --folder</source>
        <translation>--web-user und --web-token stehen allein oder mit --folder</translation>
    </message>
    <message>
        <source>--test-alert goes alone, or with --folder</source>
        <translation>--test-alert steht allein oder mit --folder</translation>
    </message>
    <message>
        <source>With --devices, --signals, --export, --import-names, --web-user, --web-token or --test-alert: the folder DIR of the history. Without it the current folder when it holds one, else the data folder.</source>
        <translation>Mit --devices, --signals, --export, --import-names, --web-user, --web-token oder --test-alert: der Ordner ORDNER des Verlaufs. Ohne diese Angabe der aktuelle Ordner, wenn er einen enthält, sonst der Datenordner.</translation>
    </message>
</context>
<context>
    <name>brellion::Commands</name>
    <message>
        <source>Brellion is already running in %1</source>
        <translation>Brellion läuft bereits in %1</translation>
    </message>
    <message>
        <source>the export file&apos;s name must end in .csv or .json, or be - for CSV on standard output</source>
        <translation>der Name der Exportdatei muss auf .csv oder .json enden oder - für CSV auf der Standardausgabe sein</translation>
    </message>
    <message>
        <source>standard output: %1</source>
        <translation>Standardausgabe: %1</translation>
    </message>
    <message>
        <source>nothing was imported from %1</source>
        <translation>aus %1 wurde nichts übernommen</translation>
    </message>
    <message>
        <source>Names imported from %1</source>
        <translation>Namen aus %1 übernommen</translation>
    </message>
    <message>
        <source>Names imported</source>
        <translation>Namen übernommen</translation>
    </message>
    <message>
        <source>cannot lock %1: %2</source>
        <translation>%1 kann nicht gesperrt werden: %2</translation>
    </message>
    <message>
        <source>%1; the export leaves the names out</source>
        <translation>%1; der Export erfolgt ohne die Namen</translation>
    </message>
    <message>
        <source>no central store is set (setting central/url)</source>
        <translation>kein zentraler Speicher eingestellt (Einstellung central/url)</translation>
    </message>
    <message>
        <source>%1 is no folder</source>
        <translation>%1 ist kein Ordner</translation>
    </message>
    <message>
        <source>cannot enter the folder %1</source>
        <translation>kann nicht in den Ordner %1 wechseln</translation>
    </message>
    <message>
        <source>%1 holds no history (%2)</source>
        <translation>%1 enthält keinen Verlauf (%2)</translation>
    </message>
    <message>
        <source>Password for %1: </source>
        <translation>Passwort für %1: </translation>
    </message>
    <message>
        <source>The same again: </source>
        <translation>Noch einmal dasselbe: </translation>
    </message>
    <message>
        <source>the two passwords differ; nothing changed</source>
        <translation>die beiden Passwörter unterscheiden sich; nichts geändert</translation>
    </message>
    <message>
        <source>%1 is no hardware address</source>
        <translation>%1 ist keine Hardware-Adresse</translation>
    </message>
    <message>
        <source>nothing was heard from %1 of what it is</source>
        <translation>von %1 wurde noch nichts darüber gehört, was es ist</translation>
    </message>
</context>
<context>
    <name>brellion::Headless</name>
    <message>
        <source>kernel table only; the listener said: %1</source>
        <translation>nur die Kernel-Tabelle; Meldung des Lauschprogramms: %1</translation>
    </message>
    <message>
        <source>Watches the network from the working folder without a display, telling its notices on standard error.</source>
        <translation>Beobachtet das Netz aus dem Arbeitsordner ohne Bildschirm und meldet seine Hinweise auf der Standardfehlerausgabe.</translation>
    </message>
    <message>
        <source>central store: %1</source>
        <translation>zentraler Speicher: %1</translation>
    </message>
    <message>
        <source>the listener missed %1 frames; raise ringMB under [listener]</source>
        <translation>dem Lauschprogramm entgingen %1 Rahmen; ringMB unter [listener] erhöhen</translation>
    </message>
</context>
<context>
    <name>brellion::IPv6</name>
    <message>
        <source>link-local</source>
        <translation>link-lokal</translation>
    </message>
    <message>
        <source>unique local</source>
        <translation>eindeutig lokal</translation>
    </message>
    <message>
        <source>global</source>
        <translation>global</translation>
    </message>
    <message>
        <source>from the hardware address</source>
        <translation>aus der Hardwareadresse</translation>
    </message>
    <message>
        <source>temporary</source>
        <translation>temporär</translation>
    </message>
    <message>
        <source>other</source>
        <translation>andere</translation>
    </message>
    <message>
        <source>%1  %2, %3, first seen %4</source>
        <translation>%1  %2, %3, zuerst gesehen %4</translation>
    </message>
</context>
<context>
    <name>brellion::Kinds</name>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>tablet</source>
        <translation>Tablet</translation>
    </message>
    <message>
        <source>computer</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>laptop</source>
        <translation>Laptop</translation>
    </message>
    <message>
        <source>server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>printer</source>
        <translation>Drucker</translation>
    </message>
    <message>
        <source>TV</source>
        <translation>Fernseher</translation>
    </message>
    <message>
        <source>media player</source>
        <translation>Mediaplayer</translation>
    </message>
    <message>
        <source>speaker</source>
        <translation>Lautsprecher</translation>
    </message>
    <message>
        <source>game console</source>
        <translation>Spielkonsole</translation>
    </message>
    <message>
        <source>camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>smart home device</source>
        <translation>Smart-Home-Gerät</translation>
    </message>
    <message>
        <source>network device</source>
        <translation>Netzwerkgerät</translation>
    </message>
    <message>
        <source>storage</source>
        <translation>Speichergerät</translation>
    </message>
    <message>
        <source>virtual machine</source>
        <translation>virtuelle Maschine</translation>
    </message>
    <message>
        <source>wearable</source>
        <translation>Wearable</translation>
    </message>
    <message>
        <source>DHCP asks for options %1</source>
        <translation>DHCP fragt nach den Optionen %1</translation>
    </message>
    <message>
        <source>DHCP vendor class %1</source>
        <translation>DHCP-Herstellerklasse %1</translation>
    </message>
    <message>
        <source>DHCP client identifier of the form %1</source>
        <translation>DHCP-Client-Kennung der Form %1</translation>
    </message>
    <message>
        <source>DHCPv6 asks for options %1</source>
        <translation>DHCPv6 fragt nach den Optionen %1</translation>
    </message>
    <message>
        <source>DHCPv6 vendor class %1</source>
        <translation>DHCPv6-Herstellerklasse %1</translation>
    </message>
    <message>
        <source>announces %1</source>
        <translation>kündigt %1 an</translation>
    </message>
    <message>
        <source>UPnP server %1</source>
        <translation>UPnP-Server %1</translation>
    </message>
    <message>
        <source>UPnP announces %1</source>
        <translation>UPnP kündigt %1 an</translation>
    </message>
    <message>
        <source>NetBIOS name suffix %1</source>
        <translation>NetBIOS-Namenssuffix %1</translation>
    </message>
    <message>
        <source>LLDP system name %1</source>
        <translation>LLDP-Systemname %1</translation>
    </message>
    <message>
        <source>LLDP system description %1</source>
        <translation>LLDP-Systembeschreibung %1</translation>
    </message>
    <message>
        <source>LLDP capabilities %1</source>
        <translation>LLDP-Fähigkeiten %1</translation>
    </message>
    <message>
        <source>made by %1</source>
        <translation>hergestellt von %1</translation>
    </message>
    <message>
        <source>hardware address: %1</source>
        <translation>Hardware-Adresse: %1</translation>
    </message>
    <message>
        <source>IPv6 interface identifier: %1</source>
        <translation>IPv6-Schnittstellenkennung: %1</translation>
    </message>
    <message>
        <source>calls itself %1</source>
        <translation>nennt sich %1</translation>
    </message>
    <message>
        <source>Automatic (not recognised)</source>
        <translation>Automatisch (nicht erkannt)</translation>
    </message>
    <message>
        <source>Automatic (%1, %2 %)</source>
        <translation>Automatisch (%1, %2 %)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>brellion::Listing</name>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>MAKER</source>
        <translation>HERSTELLER</translation>
    </message>
    <message>
        <source>STATE</source>
        <translation>ZUSTAND</translation>
    </message>
    <message>
        <source>LAST SEEN</source>
        <translation>ZULETZT GESEHEN</translation>
    </message>
    <message>
        <source>IPV4</source>
        <translation>IPV4</translation>
    </message>
    <message>
        <source>FIRST SEEN</source>
        <translation>ZUERST GESEHEN</translation>
    </message>
    <message>
        <source>IPV6</source>
        <translation>IPV6</translation>
    </message>
    <message>
        <source>AUTO NAME</source>
        <translation>EIGENER NAME</translation>
    </message>
    <message>
        <source>AUTO NAME SOURCE</source>
        <translation>QUELLE DES NAMENS</translation>
    </message>
    <message>
        <source>SITE</source>
        <translation>STANDORT</translation>
    </message>
    <message>
        <source>SITE SYNCED</source>
        <translation>STANDORT ABGEGLICHEN</translation>
    </message>
    <message>
        <source>here</source>
        <translation>hier</translation>
    </message>
    <message>
        <source>quiet</source>
        <translation>ruhig</translation>
    </message>
    <message>
        <source>gone</source>
        <translation>weg</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>private address</source>
        <translation>private Adresse</translation>
    </message>
    <message>
        <source>KIND</source>
        <translation>ART</translation>
    </message>
</context>
<context>
    <name>brellion::Settings</name>
    <message>
        <source>none</source>
        <translation>kein Wert</translation>
    </message>
    <message>
        <source>Setting %1 = %2 is not true or false; using %3</source>
        <translation>Einstellung %1 = %2 ist weder true noch false; verwendet wird %3</translation>
    </message>
    <message>
        <source>Setting %1 = %2 is out of range %3-%4; using %5</source>
        <translation>Einstellung %1 = %2 liegt außerhalb des Bereichs %3-%4; verwendet wird %5</translation>
    </message>
    <message>
        <source>Setting %1 = %2 is not a whole number; using %3</source>
        <translation>Einstellung %1 = %2 ist keine ganze Zahl; verwendet wird %3</translation>
    </message>
    <message>
        <source>Setting %1 is a list, not one text (a comma in it needs quotes); using %2</source>
        <translation>Einstellung %1 ist eine Liste statt eines einzelnen Textes (ein Komma darin braucht Anführungszeichen); verwendet wird %2</translation>
    </message>
    <message>
        <source>Setting %1 is refused: %2; using %3</source>
        <translation>Einstellung %1 abgelehnt: %2; verwendet wird %3</translation>
    </message>
    <message>
        <source>MQTT broker: %1</source>
        <translation>MQTT-Broker: %1</translation>
    </message>
    <message>
        <source>MQTT credentials: %1</source>
        <translation>MQTT-Zugangsdaten: %1</translation>
    </message>
    <message>
        <source>Listener: %1 is no interface name</source>
        <translation>Lauschprogramm: %1 ist kein Name einer Schnittstelle</translation>
    </message>
    <message>
        <source>Event command: a quote is not closed or a backslash ends it</source>
        <translation>Ereignisbefehl: ein Anführungszeichen ist nicht geschlossen oder ein Backslash steht am Ende</translation>
    </message>
    <message>
        <source>Setting web/listen = %1 is refused: %2; the web server is off</source>
        <translation>Einstellung web/listen = %1 abgelehnt: %2; der Webserver ist aus</translation>
    </message>
    <message>
        <source>Settings web/tls/certificate and web/tls/key go together; the web server is off</source>
        <translation>Die Einstellungen web/tls/certificate und web/tls/key gehören zusammen; der Webserver ist aus</translation>
    </message>
    <message>
        <source>Setting web/listen = %1 reaches other machines without TLS (set web/tls/certificate and web/tls/key, or web/plainOnLAN = true); the web server is off</source>
        <translation>Einstellung web/listen = %1 ist für andere Rechner ohne TLS erreichbar (web/tls/certificate und web/tls/key setzen, oder web/plainOnLAN = true); der Webserver ist aus</translation>
    </message>
    <message>
        <source>Warning: the web server at %1 sends passwords and cookies unencrypted (web/plainOnLAN = true)</source>
        <translation>Warnung: Der Webserver unter %1 sendet Passwörter und Cookies unverschlüsselt (web/plainOnLAN = true)</translation>
    </message>
    <message>
        <source>Alerts&apos; credentials: %1</source>
        <translation>Zugangsdaten der Alarme: %1</translation>
    </message>
    <message>
        <source>Alerts: %1</source>
        <translation>Alarme: %1</translation>
    </message>
</context>
<context>
    <name>brellion::TAlertService</name>
    <message>
        <source>Alerts are off: %1</source>
        <translation>Alarme sind aus: %1</translation>
    </message>
    <message>
        <source>An alert channel is off: %1</source>
        <translation>Ein Alarmkanal ist aus: %1</translation>
    </message>
    <message>
        <source>The alert channel %1 stopped: its server refused the alert: %2</source>
        <translation>Der Alarmkanal %1 ist angehalten: sein Server hat den Alarm abgelehnt: %2</translation>
    </message>
    <message>
        <source>The alert channel %1 is down, retrying: %2</source>
        <translation>Der Alarmkanal %1 ist gestört, neuer Versuch folgt: %2</translation>
    </message>
</context>
<context>
    <name>brellion::TAlertText</name>
    <message>
        <source>New device on the network</source>
        <translation>Neues Gerät im Netz</translation>
    </message>
    <message>
        <source>A device changed its IP address</source>
        <translation>Ein Gerät hat seine IP-Adresse gewechselt</translation>
    </message>
    <message>
        <source>A device left</source>
        <translation>Ein Gerät ist weg</translation>
    </message>
    <message>
        <source>A device is back</source>
        <translation>Ein Gerät ist wieder da</translation>
    </message>
    <message>
        <source>The gateway changed hands</source>
        <translation>Das Gateway hat den Besitzer gewechselt</translation>
    </message>
    <message>
        <source>Address conflict</source>
        <translation>Adresskonflikt</translation>
    </message>
    <message>
        <source>Flood of new senders</source>
        <translation>Flut neuer Absender</translation>
    </message>
    <message>
        <source>New IPv6 router</source>
        <translation>Neuer IPv6-Router</translation>
    </message>
    <message>
        <source>New device %1, IP %2</source>
        <translation>Neues Gerät %1, IP %2</translation>
    </message>
    <message>
        <source>%1 changed its IP from %2 to %3</source>
        <translation>%1 hat seine IP von %2 auf %3 gewechselt</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>%1 ist weg</translation>
    </message>
    <message>
        <source>%1 is back</source>
        <translation>%1 ist wieder da</translation>
    </message>
    <message>
        <source>The gateway %1 is now held by %2, before by %3</source>
        <translation>Das Gateway %1 hält jetzt %2, vorher %3</translation>
    </message>
    <message>
        <source>%1 is claimed by %2</source>
        <translation>%1 wird beansprucht von %2</translation>
    </message>
    <message>
        <source>%1 new senders were ignored</source>
        <translation>%1 neue Absender wurden übergangen</translation>
    </message>
    <message>
        <source>%1 announces itself as a router at %2</source>
        <translation>%1 kündigt sich als Router unter %2 an</translation>
    </message>
    <message numerus="yes">
        <source>%n new device(s)</source>
        <translation>
            <numerusform>%n neues Gerät</numerusform>
            <numerusform>%n neue Geräte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n event(s) on the network</source>
        <translation>
            <numerusform>%n Ereignis im Netz</numerusform>
            <numerusform>%n Ereignisse im Netz</numerusform>
        </translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message numerus="yes">
        <source>%n new device(s) came with the flood</source>
        <translation>
            <numerusform>%n neues Gerät kam mit der Flut</numerusform>
            <numerusform>%n neue Geräte kamen mit der Flut</numerusform>
        </translation>
    </message>
    <message>
        <source>A device looks like another kind</source>
        <translation>Ein Gerät sieht nach einer anderen Art aus</translation>
    </message>
    <message>
        <source>%1 now looks like another kind: %2</source>
        <translation>%1 sieht jetzt nach einer anderen Art aus: %2</translation>
    </message>
</context>
<context>
    <name>brellion::TAlertsPage</name>
    <message>
        <source>Send a test alert</source>
        <translation>Testalarm senden</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Kinds</source>
        <translation>Arten</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Quiet hours</source>
        <translation>Ruhezeiten</translation>
    </message>
    <message>
        <source>Per minute</source>
        <translation>Pro Minute</translation>
    </message>
    <message>
        <source>ntfy://, gotify://, mailto://, tgram://, matrix://, discord://, slack://, json:// or form://; an s after the scheme&apos;s name for TLS</source>
        <translation>ntfy://, gotify://, mailto://, tgram://, matrix://, discord://, slack://, json:// oder form://; ein s nach dem Namen des Schemas für TLS</translation>
    </message>
    <message>
        <source>Event kinds parted by commas, such as new_device, gateway_changed, conflict; empty for the default ones</source>
        <translation>Ereignisarten, durch Kommas getrennt, etwa new_device, gateway_changed, conflict; leer für die voreingestellten</translation>
    </message>
    <message>
        <source>Such as 22:00-07:00; only urgent kinds go out then</source>
        <translation>Etwa 22:00-07:00; dann gehen nur dringende Arten hinaus</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Wählen…</translation>
    </message>
    <message>
        <source>A file of lines N.token=… and N.password=…, mode 0600; no secret is ever kept in the settings</source>
        <translation>Eine Datei mit Zeilen N.token=… und N.password=…, Modus 0600; kein Geheimnis wird je in den Einstellungen gehalten</translation>
    </message>
    <message>
        <source>Credentials file:</source>
        <translation>Datei der Zugangsdaten:</translation>
    </message>
    <message>
        <source>Channels take effect at the next start; a test alert goes at once.</source>
        <translation>Kanäle wirken ab dem nächsten Start; ein Testalarm geht sofort.</translation>
    </message>
    <message>
        <source>Alerts&apos; credentials file</source>
        <translation>Datei der Zugangsdaten der Alarme</translation>
    </message>
</context>
<context>
    <name>brellion::TCentralDevices</name>
    <message>
        <source>Devices of other sites</source>
        <translation>Geräte anderer Standorte</translation>
    </message>
    <message>
        <source>The central store could not be read: %1</source>
        <translation>Der zentrale Speicher konnte nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>brellion::TDesktop</name>
    <message>
        <source>Devices…</source>
        <translation>Geräte…</translation>
    </message>
</context>
<context>
    <name>brellion::TDevicePage</name>
    <message>
        <source>new device</source>
        <translation>neues Gerät</translation>
    </message>
    <message>
        <source>IP changed</source>
        <translation>IP geändert</translation>
    </message>
    <message>
        <source>gone</source>
        <translation>weg</translation>
    </message>
    <message>
        <source>back</source>
        <translation>zurück</translation>
    </message>
    <message>
        <source>gateway changed hands</source>
        <translation>Gateway hat den Besitzer gewechselt</translation>
    </message>
    <message>
        <source>IP conflict</source>
        <translation>IP-Konflikt</translation>
    </message>
    <message>
        <source>flood of new addresses</source>
        <translation>Flut neuer Adressen</translation>
    </message>
    <message>
        <source>new IPv6 router</source>
        <translation>neuer IPv6-Router</translation>
    </message>
    <message>
        <source>Name…</source>
        <translation>Benennen…</translation>
    </message>
    <message>
        <source>Known</source>
        <translation>Bekannt</translation>
    </message>
    <message>
        <source>Wake</source>
        <translation>Aufwecken</translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation>Im Browser öffnen</translation>
    </message>
    <message>
        <source>Forget device…</source>
        <translation>Gerät vergessen…</translation>
    </message>
    <message>
        <source>Away time</source>
        <translation>Abwesenheitszeit</translation>
    </message>
    <message>
        <source>Sends a Wake-on-LAN packet to the device&apos;s network</source>
        <translation>Sendet ein Wake-on-LAN-Paket in das Netz des Geräts</translation>
    </message>
    <message>
        <source>Opens the device&apos;s web page, if it serves one</source>
        <translation>Öffnet die Webseite des Geräts, falls es eine anbietet</translation>
    </message>
    <message>
        <source>About this device</source>
        <translation>Über dieses Gerät</translation>
    </message>
    <message>
        <source>What</source>
        <translation>Was</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Einzelheiten</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Wann</translation>
    </message>
    <message>
        <source>Stays over the last 30 days</source>
        <translation>Aufenthalte in den letzten 30 Tagen</translation>
    </message>
    <message>
        <source>No device chosen</source>
        <translation>Kein Gerät gewählt</translation>
    </message>
    <message>
        <source>Names</source>
        <translation>Namen</translation>
    </message>
    <message>
        <source>given by you</source>
        <translation>von Ihnen vergeben</translation>
    </message>
    <message>
        <source>IPv4 history</source>
        <translation>IPv4-Verlauf</translation>
    </message>
    <message>
        <source>first seen %1</source>
        <translation>zuerst gesehen %1</translation>
    </message>
    <message>
        <source>IPv6 addresses</source>
        <translation>IPv6-Adressen</translation>
    </message>
    <message>
        <source>%1, %2, router</source>
        <translation>%1, %2, Router</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Ereignisse</translation>
    </message>
    <message>
        <source>kind changed</source>
        <translation>Art geändert</translation>
    </message>
    <message>
        <source>What it is</source>
        <translation>Was es ist</translation>
    </message>
    <message>
        <source>chosen by you</source>
        <translation>von Ihnen gewählt</translation>
    </message>
    <message>
        <source>%1 % sure</source>
        <translation>zu %1 % sicher</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>disagrees</source>
        <translation>widerspricht</translation>
    </message>
</context>
<context>
    <name>brellion::TDeviceTableModel</name>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Hardware address</source>
        <translation>Hardware-Adresse</translation>
    </message>
    <message>
        <source>IPv4</source>
        <translation>IPv4</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>Zuletzt gesehen</translation>
    </message>
    <message>
        <source>First seen</source>
        <translation>Zuerst gesehen</translation>
    </message>
    <message>
        <source>Away time</source>
        <translation>Abwesenheitszeit</translation>
    </message>
    <message>
        <source>IPv6</source>
        <translation>IPv6</translation>
    </message>
    <message>
        <source>The addresses of this device:</source>
        <translation>Die Adressen dieses Geräts:</translation>
    </message>
    <message>
        <source>%1, chosen by hand</source>
        <translation>%1, von Hand gewählt</translation>
    </message>
    <message>
        <source>%1, %2 % sure</source>
        <translation>%1, zu %2 % sicher</translation>
    </message>
    <message>
        <source>System: %1</source>
        <translation>System: %1</translation>
    </message>
    <message>
        <source>Model: %1</source>
        <translation>Modell: %1</translation>
    </message>
    <message>
        <source>Why:</source>
        <translation>Warum:</translation>
    </message>
    <message>
        <source>  (disagrees) </source>
        <translation>  (widerspricht) </translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>First seen in the last day and not marked as known</source>
        <translation>Am letzten Tag zuerst gesehen und nicht als bekannt markiert</translation>
    </message>
    <message>
        <source>Known</source>
        <translation>Bekannt</translation>
    </message>
</context>
<context>
    <name>brellion::TDevicesWindow</name>
    <message>
        <source>Name…</source>
        <translation>Benennen…</translation>
    </message>
    <message>
        <source>Tell me when it leaves or comes back</source>
        <translation>Melden, wenn es geht oder wiederkommt</translation>
    </message>
    <message>
        <source>Away time</source>
        <translation>Abwesenheitszeit</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Same device as…</source>
        <translation>Dasselbe Gerät wie…</translation>
    </message>
    <message>
        <source>Not the same device</source>
        <translation>Nicht dasselbe Gerät</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>This site (%1)</source>
        <translation>Dieser Standort (%1)</translation>
    </message>
    <message>
        <source>All sites</source>
        <translation>Alle Standorte</translation>
    </message>
    <message>
        <source>Only new</source>
        <translation>Nur neue</translation>
    </message>
    <message>
        <source>Mark all as known</source>
        <translation>Alle als bekannt markieren</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copy IP</source>
        <translation>IP kopieren</translation>
    </message>
    <message>
        <source>Copy name</source>
        <translation>Namen kopieren</translation>
    </message>
    <message>
        <source>Only the devices first seen in the last day and not marked as known</source>
        <translation>Nur die Geräte, die am letzten Tag zuerst gesehen wurden und nicht als bekannt markiert sind</translation>
    </message>
    <message>
        <source>Marks every device listed as known</source>
        <translation>Markiert jedes aufgeführte Gerät als bekannt</translation>
    </message>
    <message>
        <source>Forget device</source>
        <translation>Gerät vergessen</translation>
    </message>
    <message>
        <source>Forget %1? Its name, note, presence, IPv6 addresses and events leave the device store, and it leaves this list until it is seen again. The IP history keeps its entries.</source>
        <translation>%1 vergessen? Name, Notiz, Anwesenheit, IPv6-Adressen und Ereignisse werden aus dem Gerätespeicher entfernt, und das Gerät verschwindet aus dieser Liste, bis es wieder gesehen wird. Der IP-Verlauf behält seine Einträge.</translation>
    </message>
    <message>
        <source>Forget %1? Its name, note, presence, IPv6 addresses and events leave the device store, and it leaves this list until it is seen again. Its entries also leave the IP history, for good.</source>
        <translation>%1 vergessen? Name, Notiz, Anwesenheit, IPv6-Adressen und Ereignisse werden aus dem Gerätespeicher entfernt, und das Gerät verschwindet aus dieser Liste, bis es wieder gesehen wird. Auch seine Einträge im IP-Verlauf werden endgültig entfernt.</translation>
    </message>
    <message>
        <source>Forget its IP history too</source>
        <translation>Auch seinen IP-Verlauf vergessen</translation>
    </message>
</context>
<context>
    <name>brellion::TErrorReport</name>
    <message>
        <source>%1: error</source>
        <translation>%1: Fehler</translation>
    </message>
</context>
<context>
    <name>brellion::TEventCommand</name>
    <message>
        <source>The event command &quot;%1&quot; is not run: it has an unclosed quote</source>
        <translation>Der Ereignisbefehl &quot;%1&quot; wird nicht ausgeführt: ein Anführungszeichen ist nicht geschlossen</translation>
    </message>
    <message>
        <source>an event was dropped, as %1 waited already</source>
        <translation>ein Ereignis wurde verworfen, da bereits %1 warteten</translation>
    </message>
    <message>
        <source>cannot start: %1</source>
        <translation>kann nicht starten: %1</translation>
    </message>
    <message>
        <source>did not finish within %1 seconds and was ended</source>
        <translation>wurde nicht binnen %1 Sekunden fertig und wurde beendet</translation>
    </message>
    <message>
        <source>ended by a signal</source>
        <translation>durch ein Signal beendet</translation>
    </message>
    <message>
        <source>failed with status %1</source>
        <translation>mit Status %1 gescheitert</translation>
    </message>
    <message>
        <source>The event command &quot;%1&quot; failed: %2</source>
        <translation>Der Ereignisbefehl &quot;%1&quot; ist gescheitert: %2</translation>
    </message>
    <message>
        <source>The event command &quot;%1&quot; failed %2 times since the last report, the last: %3</source>
        <translation>Der Ereignisbefehl &quot;%1&quot; ist seit der letzten Meldung %2-mal gescheitert, zuletzt: %3</translation>
    </message>
    <message>
        <source>an event of a device first seen in a flood was dropped, as %1 waited already</source>
        <translation>ein Ereignis eines Geräts, das zuerst in einer Flut gesehen wurde, wurde verworfen, da schon %1 warteten</translation>
    </message>
</context>
<context>
    <name>brellion::THourChart</name>
    <message>
        <source>Devices here per hour over the last 7 days</source>
        <translation>Anwesende Geräte pro Stunde in den letzten 7 Tagen</translation>
    </message>
    <message numerus="yes">
        <source>At most %n device(s) here in an hour</source>
        <translation>
            <numerusform>Höchstens %n Gerät in einer Stunde anwesend</numerusform>
            <numerusform>Höchstens %n Geräte in einer Stunde anwesend</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %n device(s) here</source>
        <translation>
            <numerusform>%1: %n Gerät anwesend</numerusform>
            <numerusform>%1: %n Geräte anwesend</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TInstanceServer</name>
    <message>
        <source>The file name must be an absolute path</source>
        <translation>Der Dateiname muss ein absoluter Pfad sein</translation>
    </message>
    <message>
        <source>Names imported from %1</source>
        <translation>Namen aus %1 übernommen</translation>
    </message>
    <message>
        <source>Nothing was imported from %1</source>
        <translation>Aus %1 wurde nichts übernommen</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;</source>
        <translation>Unbekannter Befehl „%1“</translation>
    </message>
    <message>
        <source>Brellion watches this folder without a display; it has no window to show</source>
        <translation>Brellion beobachtet diesen Ordner ohne Bildschirm; es gibt kein Fenster zu zeigen</translation>
    </message>
    <message>
        <source>The device store is not read yet</source>
        <translation>Der Gerätespeicher ist noch nicht gelesen</translation>
    </message>
</context>
<context>
    <name>brellion::TMACListModel</name>
    <message>
        <source>%1, changed just now</source>
        <translation>%1, eben geändert</translation>
    </message>
    <message>
        <source>Name: %1</source>
        <translation>Name: %1</translation>
    </message>
    <message>
        <source>Note: %1</source>
        <translation>Notiz: %1</translation>
    </message>
    <message>
        <source>%1, last seen %2</source>
        <translation>%1, zuletzt gesehen %2</translation>
    </message>
    <message>
        <source>Kind: %1</source>
        <translation>Art: %1</translation>
    </message>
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
            <numerusform>%1, vor %n Minute geändert</numerusform>
            <numerusform>%1, vor %n Minuten geändert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1, changed %n hour(s) ago</source>
        <translation>
            <numerusform>%1, vor %n Stunde geändert</numerusform>
            <numerusform>%1, vor %n Stunden geändert</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TMQTTFeed</name>
    <message>
        <source>MQTT is off: %1</source>
        <translation>MQTT ist aus: %1</translation>
    </message>
    <message>
        <source>Cannot reach the MQTT broker %1: %2</source>
        <translation>Der MQTT-Broker %1 ist nicht erreichbar: %2</translation>
    </message>
    <message>
        <source>The MQTT broker refused the connection: %1</source>
        <translation>Der MQTT-Broker hat die Verbindung abgelehnt: %1</translation>
    </message>
    <message numerus="yes">
        <source>The MQTT broker was away: %n event(s) were dropped</source>
        <translation>
            <numerusform>Der MQTT-Broker war nicht erreichbar: %n Ereignis wurde verworfen</numerusform>
            <numerusform>Der MQTT-Broker war nicht erreichbar: %n Ereignisse wurden verworfen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TMainForm</name>
    <message>
        <source>Check now</source>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <source>IP-address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Set filter</source>
        <translation>Filter setzen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Copy name</source>
        <translation>Namen kopieren</translation>
    </message>
    <message>
        <source>Name…</source>
        <translation>Benennen…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Import names…</source>
        <translation>Namen importieren…</translation>
    </message>
    <message>
        <source>Addresses</source>
        <translation>Adressen</translation>
    </message>
    <message>
        <source>Hardware addresses seen on the network; bold: had more than one IP, red: changed within a day</source>
        <translation>Im Netz gesehene Hardware-Adressen; fett: hatte mehr als eine IP, rot: innerhalb eines Tages geändert</translation>
    </message>
    <message>
        <source>IP history</source>
        <translation>IP-Verlauf</translation>
    </message>
    <message>
        <source>The IPs of the selected address, newest first, with the time each was first seen</source>
        <translation>Die IPs der gewählten Adresse, neueste zuerst, jeweils mit dem Zeitpunkt, zu dem sie zuerst gesehen wurde</translation>
    </message>
    <message>
        <source>IP-address filter</source>
        <translation>IP-Adressfilter</translation>
    </message>
    <message>
        <source>Reads the network&apos;s address table now</source>
        <translation>Liest die Adresstabelle des Netzes jetzt</translation>
    </message>
    <message>
        <source>Lists the addresses that match the filter</source>
        <translation>Zeigt die Adressen, die zum Filter passen</translation>
    </message>
    <message>
        <source>Kernel table only</source>
        <translation>Nur Kernel-Tabelle</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>CSV (*.csv);;JSON (*.json)</source>
        <translation>CSV (*.csv);;JSON (*.json)</translation>
    </message>
    <message>
        <source>Import names</source>
        <translation>Namen importieren</translation>
    </message>
    <message>
        <source>CSV (*.csv);;All files (*)</source>
        <translation>CSV (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Nothing was imported from %1</source>
        <translation>Aus %1 wurde nichts übernommen</translation>
    </message>
    <message>
        <source>Too many new addresses: %1 ignored</source>
        <translation>Zu viele neue Adressen: %1 übergangen</translation>
    </message>
    <message>
        <source>A device may be flooding the network with forged addresses; new ones past the listener&apos;s limit are not recorded</source>
        <translation>Ein Gerät überflutet das Netz womöglich mit gefälschten Adressen; neue über der Grenze des Lauschprogramms werden nicht aufgezeichnet</translation>
    </message>
    <message>
        <source>Show names</source>
        <translation>Namen zeigen</translation>
    </message>
    <message>
        <source>Devices this computer does not talk to are not seen. The listener said:</source>
        <translation>Geräte, mit denen dieser Rechner nicht spricht, werden nicht gesehen. Meldung des Lauschprogramms:</translation>
    </message>
    <message>
        <source>Listing rows skipped: %1</source>
        <translation>Übergangene Zeilen der Liste: %1</translation>
    </message>
    <message>
        <source>Rows of the capture listing whose IP is not four numbers or whose hardware address is not six hexadecimal pairs are not recorded</source>
        <translation>Zeilen der Erfassungsliste, deren IP nicht aus vier Zahlen oder deren Hardware-Adresse nicht aus sechs Hexadezimalpaaren besteht, werden nicht aufgezeichnet</translation>
    </message>
    <message>
        <source>Tell me when it leaves or comes back</source>
        <translation>Melden, wenn es geht oder wiederkommt</translation>
    </message>
    <message>
        <source>IPv6 addresses</source>
        <translation>IPv6-Adressen</translation>
    </message>
    <message>
        <source>Central store: %1</source>
        <translation>Zentraler Speicher: %1</translation>
    </message>
    <message>
        <source>About Brellion</source>
        <translation>Über Brellion</translation>
    </message>
    <message>
        <source>Keeps the history of the IP addresses of every device on the local network.</source>
        <translation>Führt den Verlauf der IP-Adressen jedes Geräts im lokalen Netz.</translation>
    </message>
    <message>
        <source>No licence has been stated for this build.</source>
        <translation>Für diesen Build ist keine Lizenz angegeben.</translation>
    </message>
    <message>
        <source>Licence: %1</source>
        <translation>Lizenz: %1</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>No address matches</source>
        <translation>Keine Adresse passt</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>&amp;Gerät</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Extras</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copy IP</source>
        <translation>IP kopieren</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>IP, MAC, name…</source>
        <translation>IP, MAC, Name…</translation>
    </message>
    <message>
        <source>Lists only addresses that had an IP containing this text, or whose hardware address, name or maker contains it</source>
        <translation>Zeigt nur Adressen, die eine IP mit diesem Text hatten oder deren Hardware-Adresse, Name oder Hersteller ihn enthält</translation>
    </message>
    <message>
        <source>Opens the Devices window, with every device&apos;s state and maker</source>
        <translation>Öffnet das Fenster Geräte mit Zustand und Hersteller jedes Geräts</translation>
    </message>
    <message>
        <source>Listener off</source>
        <translation>Lauschprogramm aus</translation>
    </message>
    <message>
        <source>Only devices this computer talks to are seen; Tools, Settings…, Listener turns the listener on</source>
        <translation>Nur Geräte, mit denen dieser Rechner spricht, werden gesehen; Extras, Einstellungen…, Lauschprogramm schaltet es ein</translation>
    </message>
    <message>
        <source>Takes effect at the next start</source>
        <translation>Wirkt ab dem nächsten Start</translation>
    </message>
    <message>
        <source>The name lookup, the listener and the many networks&apos; settings are read as the program starts</source>
        <translation>Das Nachschlagen der Namen, das Lauschprogramm und die Einstellungen für viele Netze werden beim Start des Programms gelesen</translation>
    </message>
    <message>
        <source>Listener missed %1 frames</source>
        <translation>Dem Lauschprogramm entgingen %1 Rahmen</translation>
    </message>
    <message>
        <source>The network brought frames faster than the listener&apos;s receive rings hold them; raise ringMB under [listener] in the settings file</source>
        <translation>Das Netz brachte Rahmen schneller, als die Empfangsringe des Lauschprogramms sie fassen; ringMB unter [listener] in der Einstellungsdatei erhöhen</translation>
    </message>
    <message>
        <source>For its first 15 minutes Brellion gathers the devices it finds into one notice</source>
        <translation>In den ersten 15 Minuten fasst Brellion die gefundenen Geräte in einer Meldung zusammen</translation>
    </message>
</context>
<context>
    <name>brellion::TNameDialog</name>
    <message>
        <source>Known device: never reported as new</source>
        <translation>Bekanntes Gerät: nie als neu melden</translation>
    </message>
    <message>
        <source>Name %1</source>
        <translation>%1 benennen</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Name</translation>
    </message>
    <message>
        <source>N&amp;ote</source>
        <translation>N&amp;otiz</translation>
    </message>
    <message>
        <source>the name has %1 characters, more than %2</source>
        <translation>der Name hat %1 Zeichen, mehr als %2</translation>
    </message>
    <message>
        <source>the name holds the control character %1</source>
        <translation>der Name enthält das Steuerzeichen %1</translation>
    </message>
    <message>
        <source>Tell me when it leaves or comes back</source>
        <translation>Melden, wenn es geht oder wiederkommt</translation>
    </message>
    <message>
        <source>&amp;Kind</source>
        <translation>&amp;Art</translation>
    </message>
</context>
<context>
    <name>brellion::TNoticePlan</name>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>New device on the network</source>
        <translation>Neues Gerät im Netz</translation>
    </message>
    <message>
        <source>%1, IP %2</source>
        <translation>%1, IP %2</translation>
    </message>
    <message>
        <source>New device %1, IP %2</source>
        <translation>Neues Gerät %1, IP %2</translation>
    </message>
    <message>
        <source>Device changed its IP</source>
        <translation>Gerät hat seine IP gewechselt</translation>
    </message>
    <message>
        <source>Gateway changed hands: possible spoofing</source>
        <translation>Gateway hat den Besitzer gewechselt: mögliches Spoofing</translation>
    </message>
    <message>
        <source>The default gateway %1 is now answered by %2, before by %3. Another device may be posing as the gateway (ARP spoofing).</source>
        <translation>Für das Standard-Gateway %1 antwortet jetzt %2, vorher %3. Ein anderes Gerät gibt sich womöglich als Gateway aus (ARP-Spoofing).</translation>
    </message>
    <message>
        <source>Gateway %1 now at %2</source>
        <translation>Gateway %1 jetzt bei %2</translation>
    </message>
    <message>
        <source>IP address conflict</source>
        <translation>IP-Adresskonflikt</translation>
    </message>
    <message>
        <source>%1 is claimed by %2</source>
        <translation>%1 wird beansprucht von %2</translation>
    </message>
    <message>
        <source>Conflict on %1: %2</source>
        <translation>Konflikt bei %1: %2</translation>
    </message>
    <message>
        <source>%1 changes on the network</source>
        <translation>%1 Änderungen im Netz</translation>
    </message>
    <message>
        <source>1 device found</source>
        <translation>1 Gerät gefunden</translation>
    </message>
    <message>
        <source>%1 devices found</source>
        <translation>%1 Geräte gefunden</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 und %2 weitere</translation>
    </message>
    <message>
        <source>Too many new addresses</source>
        <translation>Zu viele neue Adressen</translation>
    </message>
    <message>
        <source>%1 new addresses were ignored: a device may be flooding the network with forged ones.</source>
        <translation>%1 neue Adressen wurden übergangen: Ein Gerät überflutet das Netz womöglich mit gefälschten.</translation>
    </message>
    <message>
        <source>%1 new addresses ignored</source>
        <translation>%1 neue Adressen übergangen</translation>
    </message>
    <message>
        <source>%1 left (last seen %2)</source>
        <translation>%1 ist weg (zuletzt gesehen %2)</translation>
    </message>
    <message>
        <source>%1 is back</source>
        <translation>%1 ist wieder da</translation>
    </message>
    <message>
        <source>%1 devices left or came back</source>
        <translation>%1 Geräte gingen oder kamen wieder</translation>
    </message>
    <message>
        <source>New IPv6 router: possible spoofing</source>
        <translation>Neuer IPv6-Router: mögliches Spoofing</translation>
    </message>
    <message>
        <source>%1 now announces itself as a router from %2. Unless it is a router you set up, another device may be posing as one (router advertisement spoofing).</source>
        <translation>%1 meldet sich jetzt von %2 aus als Router. Wenn Sie diesen Router nicht selbst eingerichtet haben, gibt sich womöglich ein anderes Gerät als Router aus (Router-Advertisement-Spoofing).</translation>
    </message>
    <message>
        <source>New IPv6 router %1 at %2</source>
        <translation>Neuer IPv6-Router %1 unter %2</translation>
    </message>
    <message>
        <source>%1 calls itself %2, a name %3 used until %4, IP %5</source>
        <translation>%1 nennt sich %2, ein Name, den %3 bis %4 benutzte, IP %5</translation>
    </message>
    <message>
        <source>New device %1 calls itself %2, a name %3 used until %4, IP %5</source>
        <translation>Neues Gerät %1 nennt sich %2, ein Name, den %3 bis %4 benutzte, IP %5</translation>
    </message>
    <message numerus="yes">
        <source>%n new IPv6 routers: possible spoofing</source>
        <translation>
            <numerusform>%n neuer IPv6-Router: mögliches Spoofing</numerusform>
            <numerusform>%n neue IPv6-Router: mögliches Spoofing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 now announces itself as a router from %2, and %n other device(s) as well. Unless they are routers you set up, a device may be posing as one (router advertisement spoofing).</source>
        <translation>
            <numerusform>%1 meldet sich jetzt von %2 aus als Router, und %n weiteres Gerät ebenso. Wenn Sie diese Router nicht selbst eingerichtet haben, gibt sich womöglich ein Gerät als Router aus (Router-Advertisement-Spoofing).</numerusform>
            <numerusform>%1 meldet sich jetzt von %2 aus als Router, und %n weitere Geräte ebenso. Wenn Sie diese Router nicht selbst eingerichtet haben, gibt sich womöglich ein Gerät als Router aus (Router-Advertisement-Spoofing).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>New IPv6 router %1 at %2 and %n other(s)</source>
        <translation>
            <numerusform>Neuer IPv6-Router %1 unter %2 und %n weiterer</numerusform>
            <numerusform>Neuer IPv6-Router %1 unter %2 und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>New %1 on the network</source>
        <translation>Neues Gerät im Netz: %1</translation>
    </message>
    <message>
        <source>%1 now looks like: %2 (was: %3)</source>
        <translation>%1 sieht jetzt so aus: %2 (vorher: %3)</translation>
    </message>
    <message>
        <source>A known device looks like another kind</source>
        <translation>Ein bekanntes Gerät sieht nach einer anderen Art aus</translation>
    </message>
    <message>
        <source>private address</source>
        <translation>private Adresse</translation>
    </message>
</context>
<context>
    <name>brellion::TNotifier</name>
    <message>
        <source>Notify me</source>
        <translation>Benachrichtigen</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stummschalten</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Nicht mehr stummschalten</translation>
    </message>
    <message>
        <source>no session bus</source>
        <translation>kein Sitzungsbus</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Mute this address</source>
        <translation>Diese Adresse stummschalten</translation>
    </message>
    <message>
        <source>Brellion: notices cannot be shown: %1</source>
        <translation>Brellion: Benachrichtigungen können nicht gezeigt werden: %1</translation>
    </message>
</context>
<context>
    <name>brellion::TPresenceStrip</name>
    <message>
        <source>Presence over the last 7 days</source>
        <translation>Anwesenheit in den letzten 7 Tagen</translation>
    </message>
    <message numerus="yes">
        <source>Present in %n of the last 168 hours</source>
        <translation>
            <numerusform>In %n der letzten 168 Stunden anwesend</numerusform>
            <numerusform>In %n der letzten 168 Stunden anwesend</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TSameDeviceDialog</name>
    <message>
        <source>Same device as…</source>
        <translation>Dasselbe Gerät wie…</translation>
    </message>
    <message>
        <source>%1 is the same device as:</source>
        <translation>%1 ist dasselbe Gerät wie:</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Gave the same name</source>
        <translation>Nannte sich ebenso</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
</context>
<context>
    <name>brellion::TSettingsDialog</name>
    <message>
        <source>Takes effect at the next start.</source>
        <translation>Wirkt ab dem nächsten Start.</translation>
    </message>
    <message>
        <source>New devices</source>
        <translation>Neue Geräte</translation>
    </message>
    <message>
        <source>A device changed its IP</source>
        <translation>Ein Gerät hat seine IP gewechselt</translation>
    </message>
    <message>
        <source>Devices you watch leave or come back</source>
        <translation>Beobachtete Geräte gehen oder kommen wieder</translation>
    </message>
    <message>
        <source>Conflicts and possible spoofing (gateway, IPv6 routers)</source>
        <translation>Konflikte und mögliches Spoofing (Gateway, IPv6-Router)</translation>
    </message>
    <message>
        <source>Floods of new addresses</source>
        <translation>Fluten neuer Adressen</translation>
    </message>
    <message>
        <source>Start at login, in the background</source>
        <translation>Bei Anmeldung im Hintergrund starten</translation>
    </message>
    <message>
        <source>Look up device names in DNS</source>
        <translation>Gerätenamen im DNS nachschlagen</translation>
    </message>
    <message>
        <source>Show notices on the desktop</source>
        <translation>Benachrichtigungen auf der Arbeitsfläche zeigen</translation>
    </message>
    <message>
        <source>Listen for devices this computer does not talk to</source>
        <translation>Auch auf Geräte lauschen, mit denen dieser Rechner nicht spricht</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source> min</source>
        <translation> Min.</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nie</translation>
    </message>
    <message>
        <source>A device unheard this long is gone; a device&apos;s own away time comes first</source>
        <translation>Ein Gerät, das so lange nicht zu hören war, ist weg; die eigene Abwesenheitszeit eines Geräts geht vor</translation>
    </message>
    <message>
        <source>Default away time:</source>
        <translation>Standard-Abwesenheitszeit:</translation>
    </message>
    <message>
        <source>The name lookup takes effect at the next start; the rest at once.</source>
        <translation>Das Nachschlagen der Namen wirkt ab dem nächsten Start, alles andere sofort.</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Tell me of</source>
        <translation>Melden bei</translation>
    </message>
    <message>
        <source>Takes effect at once.</source>
        <translation>Wirkt sofort.</translation>
    </message>
    <message>
        <source>Notices</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>every interface</source>
        <translation>jede Schnittstelle</translation>
    </message>
    <message>
        <source>Interface names such as eth0 or wlan0, parted by commas or blanks</source>
        <translation>Namen von Schnittstellen wie eth0 oder wlan0, getrennt durch Kommas oder Leerzeichen</translation>
    </message>
    <message>
        <source>Interfaces:</source>
        <translation>Schnittstellen:</translation>
    </message>
    <message>
        <source>Listener</source>
        <translation>Lauschprogramm</translation>
    </message>
    <message>
        <source>this computer&apos;s name</source>
        <translation>der Name dieses Rechners</translation>
    </message>
    <message>
        <source>Site name:</source>
        <translation>Standortname:</translation>
    </message>
    <message>
        <source>A PostgreSQL connection string without a password; the password goes in ~/.pgpass or the file PGPASSFILE names</source>
        <translation>Eine PostgreSQL-Verbindungszeichenkette ohne Passwort; das Passwort gehört in ~/.pgpass oder in die Datei, die PGPASSFILE nennt</translation>
    </message>
    <message>
        <source>Central store:</source>
        <translation>Zentraler Speicher:</translation>
    </message>
    <message>
        <source>MQTT broker:</source>
        <translation>MQTT-Broker:</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Wählen…</translation>
    </message>
    <message>
        <source>A file with user:password, mode 0600; the password is never kept in the settings</source>
        <translation>Eine Datei mit Benutzer:Passwort, Modus 0600; das Passwort steht nie in den Einstellungen</translation>
    </message>
    <message>
        <source>MQTT credentials file:</source>
        <translation>MQTT-Zugangsdatei:</translation>
    </message>
    <message>
        <source>Run without a shell for every event, with the event in its environment (BRELLION_EVENT, BRELLION_MAC, BRELLION_IP, ...)</source>
        <translation>Läuft ohne Shell für jedes Ereignis, mit dem Ereignis in seiner Umgebung (BRELLION_EVENT, BRELLION_MAC, BRELLION_IP, ...)</translation>
    </message>
    <message>
        <source>Event command:</source>
        <translation>Ereignisbefehl:</translation>
    </message>
    <message>
        <source>Many networks</source>
        <translation>Viele Netze</translation>
    </message>
    <message>
        <source>MQTT credentials file</source>
        <translation>MQTT-Zugangsdatei</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>Alarme</translation>
    </message>
    <message>
        <source>Test alerts cannot be sent from here.</source>
        <translation>Testalarme können von hier nicht gesendet werden.</translation>
    </message>
    <message>
        <source>Sending a test alert through channel %1…</source>
        <translation>Sende einen Testalarm über Kanal %1…</translation>
    </message>
</context>
<context>
    <name>brellion::TSightingSource</name>
    <message>
        <source>%1 could not be started: %2</source>
        <translation>%1 konnte nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>Only members of the group %1 may run %2; join it with: sudo adduser &quot;$USER&quot; %1, then log in again</source>
        <translation>Nur Mitglieder der Gruppe %1 dürfen %2 starten; Beitritt mit: sudo adduser &quot;$USER&quot; %1, danach neu anmelden</translation>
    </message>
</context>
<context>
    <name>brellion::TSiteDevicesModel</name>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>%1, as of %2</source>
        <translation>%1, Stand %2</translation>
    </message>
</context>
<context>
    <name>brellion::TStayChart</name>
    <message>
        <source>Stays over the last 30 days</source>
        <translation>Aufenthalte in den letzten 30 Tagen</translation>
    </message>
    <message numerus="yes">
        <source>%n stay(s)</source>
        <translation>
            <numerusform>%n Aufenthalt</numerusform>
            <numerusform>%n Aufenthalte</numerusform>
        </translation>
    </message>
    <message>
        <source>From %1 to %2</source>
        <translation>Von %1 bis %2</translation>
    </message>
</context>
<context>
    <name>brellion::TStoreWriter</name>
    <message>
        <source>The device store is busy with another program; it is written at the next check</source>
        <translation>Der Gerätespeicher ist von einem anderen Programm belegt; er wird bei der nächsten Prüfung geschrieben</translation>
    </message>
</context>
<context>
    <name>brellion::TTrayIcon</name>
    <message>
        <source>Check now</source>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Bei Anmeldung starten</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Hide window</source>
        <translation>Fenster verbergen</translation>
    </message>
    <message>
        <source>Show window</source>
        <translation>Fenster zeigen</translation>
    </message>
    <message>
        <source>Brellion keeps watching</source>
        <translation>Brellion wacht weiter</translation>
    </message>
    <message>
        <source>The window is closed but the checks go on. Quit in the tray menu ends Brellion.</source>
        <translation>Das Fenster ist geschlossen, die Prüfungen gehen aber weiter. „Beenden“ im Menü des Infobereichs beendet Brellion.</translation>
    </message>
    <message numerus="yes">
        <source>%n address</source>
        <translation>
            <numerusform>%n Adresse</numerusform>
            <numerusform>%n Adressen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n addresses</source>
        <translation>
            <numerusform>%n Adresse</numerusform>
            <numerusform>%n Adressen</numerusform>
        </translation>
    </message>
    <message>
        <source>Last check %1</source>
        <translation>Letzte Prüfung %1</translation>
    </message>
    <message numerus="yes">
        <source>%n here</source>
        <translation>
            <numerusform>%n hier</numerusform>
            <numerusform>%n hier</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brellion::TWake</name>
    <message>
        <source>The wake-up packet could not be sent to %1: %2</source>
        <translation>Das Weckpaket konnte nicht an %1 gesendet werden: %2</translation>
    </message>
</context>
</TS>
