<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::TfrmProgress</name>
    <message>
        <location filename="../ui/frmProgress.cpp" line="16"/>
        <source>Progress</source>
        <translation>Postup</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="22"/>
        <source>Capturing image</source>
        <translation>Snímání obrázku</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="80"/>
        <source>Waiting for the camera to answer (%1 s)...</source>
        <translation>Čekání na odpověď fotoaparátu (%1 s)...</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmSetup</name>
    <message>
        <location filename="../ui/frmSetup.cpp" line="49"/>
        <source>Settings</source>
        <translation>Nastavení</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="60"/>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="61"/>
        <source>Save current settings to profile:</source>
        <translation>Uložit aktuální nastavení do profilu:</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="68"/>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="68"/>
        <source>Microscope</source>
        <translation>Mikroskop</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="68"/>
        <source>Macro</source>
        <translation>Makro</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="69"/>
        <source>Custom</source>
        <translation>Vlastní</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="85"/>
        <source>Default profile settings:</source>
        <translation>Výchozí nastavení profilů:</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="86"/>
        <source>Restore</source>
        <translation>Obnovit</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="97"/>
        <source>Profiles</source>
        <translation>Profily</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="103"/>
        <source>Camera type:</source>
        <translation>Typ fotoaparátu:</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="114"/>
        <source>Keep the image on memory card</source>
        <translation>zachovat obrázek na paměťové kartě</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="117"/>
        <source>Camera</source>
        <translation>Fotoaparát</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="136"/>
        <source>Folder for saving images</source>
        <translation>Složka pro ukládání obrázků</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="139"/>
        <source>Folder for saving results</source>
        <translation>Složka pro ukládání výsledků</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="143"/>
        <source>Changes will take affect at next start of the program.</source>
        <translation>Provedená nastavení se projeví až při dalším spuštění programu.</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="158"/>
        <source>Folders</source>
        <translation>Složky</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="163"/>
        <source>Live image</source>
        <translation>Živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="167"/>
        <source>Wizard</source>
        <translation>Průvodce</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="169"/>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="172"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="273"/>
        <source>Select folder</source>
        <translation>Vyberte adresář</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="284"/>
        <source>The set-up wizard %1 could not be started.</source>
        <translation>Průvodce nastavením %1 nelze spustit.</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmVistalControl</name>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="32"/>
        <location filename="../ui/frmVistalControl.cpp" line="37"/>
        <location filename="../ui/frmVistalControl.cpp" line="493"/>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="33"/>
        <source>Fill-in</source>
        <translation>Vynucený</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="34"/>
        <source>Off</source>
        <translation>Vypnutý</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="35"/>
        <source>Red-eye reduction</source>
        <translation>Redukce č. očí</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="36"/>
        <location filename="../ui/frmVistalControl.cpp" line="443"/>
        <source>Macro</source>
        <translation>Makro</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="38"/>
        <source>Manual</source>
        <translation>Manuální</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="39"/>
        <source>Digital multi-zone</source>
        <translation>Digitální vícezónové</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="40"/>
        <source>Spot</source>
        <translation>Bodové</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="42"/>
        <source>Setting up profile</source>
        <translation>Nastavování profilu</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="43"/>
        <source>Capturing image</source>
        <translation>Snímání obrázku</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="44"/>
        <source>Opening</source>
        <translation>Otevírání</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="89"/>
        <source>Digital camera control panel</source>
        <translation>Ovládací panel digitálního fotoaparátu</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="433"/>
        <source>Connect</source>
        <translation>Připojit</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="434"/>
        <source>Connect the camera</source>
        <translation>Připojit kameru</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="435"/>
        <location filename="../ui/frmVistalControl.cpp" line="436"/>
        <source>Live image</source>
        <translation>Živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="437"/>
        <source>Refresh</source>
        <translation>Obnovit</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="438"/>
        <source>Refresh the live image</source>
        <translation>Obnovit živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="439"/>
        <source>Erase</source>
        <translation>Smazat</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="440"/>
        <source>Erase the memory card</source>
        <translation>Smazat paměťovou kartu</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="441"/>
        <location filename="../ui/frmVistalControl.cpp" line="442"/>
        <source>Settings</source>
        <translation>Nastavení</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="443"/>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="443"/>
        <source>Microscope</source>
        <translation>Mikroskop</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="444"/>
        <source>Custom</source>
        <translation>Vlastní</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="445"/>
        <source>Select the Standard profile</source>
        <translation>Vybrat profil Standard</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="445"/>
        <source>Select the Microscope profile</source>
        <translation>Vybrat profil Mikroskop</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="446"/>
        <source>Select the Macro profile</source>
        <translation>Vybrat profil Makro</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="446"/>
        <source>Select the Custom profile</source>
        <translation>Vybrat profil Vlastní</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="451"/>
        <location filename="../ui/frmVistalControl.cpp" line="453"/>
        <location filename="../ui/frmVistalControl.cpp" line="457"/>
        <source>Capture</source>
        <translation>Nasnímat</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="452"/>
        <location filename="../ui/frmVistalControl.cpp" line="458"/>
        <source>Capture a picture</source>
        <translation>Nasnímat obrázek</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="454"/>
        <location filename="../ui/frmVistalControl.cpp" line="459"/>
        <source>Full screen</source>
        <translation>Celá obrazovka</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="455"/>
        <source>Show live image in fullscreen</source>
        <translation>Zvětšit obraz na celou obrazovku</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="456"/>
        <source>Profiles:</source>
        <translation>Profily:</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="460"/>
        <source>No live video</source>
        <translation>Žádný živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="462"/>
        <source>Quality</source>
        <translation>Kvalita</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="462"/>
        <source>Sensitivity</source>
        <translation>Citlivost</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="463"/>
        <source>White balance</source>
        <translation>Vyvážení bílé barvy</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="463"/>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="464"/>
        <source>Flash mode</source>
        <translation>Režim blesku</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="464"/>
        <source>Focus mode</source>
        <translation>Režim ostření</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="465"/>
        <source>Focus</source>
        <translation>Zaostření</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="465"/>
        <source>Exposure metering</source>
        <translation>Měření expozice</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="466"/>
        <source>Exposure correction</source>
        <translation>Korekce expozice</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="466"/>
        <source>Shutter speed</source>
        <translation>Expoziční čas</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="467"/>
        <source>Aperture</source>
        <translation>Clona</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="596"/>
        <source>Downloading image %1</source>
        <translation>Stahování obrázku %1</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="618"/>
        <source>Waiting for the camera</source>
        <translation>Čekání na fotoaparát</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="722"/>
        <source>The camera log could not be written to %1.</source>
        <translation>Záznam fotoaparátu nelze zapsat do %1.</translation>
    </message>
</context>
</TS>
